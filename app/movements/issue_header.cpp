#include "app/movements/issue_header.h"

#include "app/core/data_module.h"
#include "app/registers/labelled_input.h"

namespace quendor {

namespace issue_header {

const char* const kBelowMinimum = "Com esta saída, este material ficará com saldo abaixo do estoque mínimo.";
const char* const kNegative = "Com esta saída, este material ficará com saldo negativo.\rDeseja prosseguir ?";

} // namespace issue_header

TIssueHeaderInputs CreateIssueHeader(QGridLayout* grid, QWidget* parent, QWidget* date,
                                     platform::TDataSource& costCentres, platform::TDataSource& employees) {
  TIssueHeaderInputs inputs{};
  inputs.frNF = Labelled(grid, new platform::TTextEdit(parent, "frNF", 40, true),
                         QString::fromUtf8("Doc. de Saída"), 0, 0);
  Labelled(grid, date, "Data", 0, 1);
  inputs.frNumCC =
      Labelled(grid, new platform::TDBLookupComboBox(parent, "frNumCC"), "Centro de Custo", 1, 0, 2);
  inputs.frNumCC->SetListSource(&costCentres);
  inputs.frNumCC->SetKeyField("T07_NUMCC");
  inputs.frNumCC->SetListField("T07_CENTROCUSTO");
  inputs.frNumFunc = Labelled(grid, new platform::TDBLookupComboBox(parent, "frNumFunc"),
                              QString::fromUtf8("Funcionário"), 2, 0, 2);
  inputs.frNumFunc->SetListSource(&employees);
  inputs.frNumFunc->SetKeyField("T16_NUMFUNC");
  inputs.frNumFunc->SetListField("T16_FUNCIONARIO");
  inputs.frObs = Labelled(grid, new platform::TTextEdit(parent, "frObs", 40, true),
                          QString::fromUtf8("Observações"), 3, 0, 2);
  return inputs;
}

void AttachIssueLookups(platform::TDataSource& costCentres, platform::TDataSource& employees,
                        bool alteration) {
  DM().PreencheDBlookup(alteration ? "AlteraCC" : "IncluiCC");
  costCentres.SetDataSet(alteration ? &DM().LookupCC_Alt() : &DM().LookupCC_Inc());
  DM().PreencheDBlookup(alteration ? "AlteraFuncionario" : "IncluiFuncionario");
  employees.SetDataSet(alteration ? &DM().LookUpFunc_Alt() : &DM().LookUpFunc_Inc());
}

bool IssueStockCheck(QWidget* owner, double balance, double quantity, double minimum) {
  const double left = balance - quantity;
  if (DM().vAvisoEstMin && minimum > 0 && left < minimum)
    DM().MyMessage(QString::fromUtf8(issue_header::kBelowMinimum), "OK", platform::TDialogType::Information,
                   owner);
  return left >= 0 || DM().MyMessage(QString::fromUtf8(issue_header::kNegative), "YesNo",
                                     platform::TDialogType::Confirmation, owner) == platform::kResultYes;
}

} // namespace quendor
