/*
 * Changes a stored requisition made of kits, as long as it has not been converted. The search
 * lists the documents, BotaoAlteraClick opens one through the kit base form and then fills the
 * header, and BotaoOKClick copies the header to the controller's model and saves it with the
 * exploded items. The employee list must be loaded by ActivateHeader for the stored employee to
 * show.
 */
#include "app/movements/Prog258.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/movements/Prog376.h"
#include "app/movements/requisition_header.h"

namespace quendor {

QUENDOR_REGISTER_FORM("REQ_RequisPorKit_Alt", Tab, TForm258);

namespace kit_requisition_alteration {

// Shared by two entries of the search description below, so both show the same prompt.
const char* const kEmployeePrompt = "Filtro: Informe o funcionário";

// Live requisitions, not converted, with at least one kit row: one line each.
const TDocumentListSearchKind kSearch{"Requisição",
                                      "Funcionário",
                                      kEmployeePrompt,
                                      "Filtro: Informe o No. Requisição ",
                                      kEmployeePrompt,
                                      {{"T19_NUMSAIDA", QString::fromUtf8("No. Saída"), {}},
                                       {"T19_DATAREQUIS", "Data", Qt::AlignCenter},
                                       {"T16_Funcionario", QString::fromUtf8("Nome do Funcionário"), {}},
                                       {"T19_OBS1", QString::fromUtf8("Observações"), {}}},
                                      {"Select Distinct T19.*, T16_Funcionario, T16_NumFunc ",
                                       "  From T19_SAI1 T19, T16_FUNC, T20_SAI2 ", "Where ",
                                       "T19_Exclusao is Null        and ", "T19_NumFunc  = T16_NumFunc  and ",
                                       "T19_NumSaida = T20_NumSaida and ", "T20_NumKit   > 0            and ",
                                       "T19_Saida    = False        and "},
                                      "T19_NumSaida  =   :p00 ",
                                      "Order By T19_NumSaida  ",
                                      "T16_Funcionario like :p00 ",
                                      "Order By T16_Funcionario, T19_NumSaida DESC  ",
                                      "T19_NumSaida"};

} // namespace kit_requisition_alteration

// The search keeps a reference to this form and to kSearch. The common Where list in kSearch ends
// with "and", so one of its two filters, by number or by employee, must follow to complete the
// statement.
TForm258::TForm258(QWidget* parent)
    : TKitAlterationForm(parent, "T19_NumSaida"), Search(*this, kit_requisition_alteration::kSearch) {
  setObjectName("Form258");
  setWindowTitle(QString::fromUtf8("Alteração de Requisições - Por Kit"));
  const TRequisitionHeaderInputs header = CreateRequisitionHeader(
      HeaderGrid, GroupBox1, CreateDateInput(), DataSourceT16, "frNumFunc", QString::fromUtf8("Funcionário"));
  frNumFunc = header.Employee;
  frObs = header.frObs;
  // The kit block takes the place of the item group used where materials are entered singly.
  CreateKitBlock({.KitColumnTitle = QString::fromUtf8("Kits que compõem esta saída"),
                  .GroupCaption = QString::fromUtf8(" Kits que compõem a requisição ")});
  SetNote([](QWidget* owner) -> std::unique_ptr<QDialog> { return std::make_unique<TForm376>(owner); },
          "frNumRequis");
}

void TForm258::ActivateHeader() {
  // Loads deactivated employees too, so that an old requisition can still show who asked for it.
  DM().PreencheDBlookup("AlteraFuncionario");
  DataSourceT16.SetDataSet(&DM().LookUpFunc_Alt());
}

void TForm258::BotaoFiltrarClick() {
  // The results are on the list page, so it is shown even when the search starts from the edit
  // page.
  PageControl1->setCurrentWidget(TabSheet1);
  Search.Filter();
}

void TForm258::BotaoAlteraClick() {
  // Nothing in the header changes unless the kits were opened.
  if (!OpenKitDocument())
    return;
  frObs->setText(RowText("T19_Obs1"));
  frData->SetDate(RowDate("T19_DataRequis"));
  // The combo is set by key, not by name, and ComboKey reads the key back when saving.
  frNumFunc->SetKeyValue(RowInteger("T19_NumFunc"));
  frData->setFocus();
}

void TForm258::BotaoOKClick() {
  // No check for an empty kit list stands here: as on the kit entry tab, a requisition may be a
  // header alone.
  TModelT19_SAID& model = objController.OBJ_MODEL;
  model.T19_NUMSAIDA = DocumentNumber();
  model.T19_NUMCC = -1;
  // Sent as text, so an invalid date arrives as an empty string.
  model.T19_DATAREQUIS = frData->Date().toString("dd/MM/yyyy");
  model.T19_NUMFUNC = ComboKey(frNumFunc);
  model.T19_OBS1 = frObs->text();
  // The form shows one observation line, so the second is always saved empty.
  model.T19_OBS2.clear();
  model.T19_SAIDA = false;
  // Gravar gets two sets here, the current items and those from LoadedItems(), where the form for
  // single materials passes only the current ones. Both are read when SaveChange calls the lambda,
  // not when it is built.
  SaveChange(objController, {{TContrT19_SAID::kFocoData, frData}, {TContrT19_SAID::kFocoNumFunc, frNumFunc}},
             [this] { return objController.Gravar(MemTable1, LoadedItems()); });
}

} // namespace quendor
