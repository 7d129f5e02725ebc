/*
 * Adds an optional opening balance to the shared movement report by material. Two hooks do the
 * work: one refuses the option without a material number, the other computes the balance once the
 * rows are loaded and inserts it in front of them. The second relies on the first, since the
 * balance is that of one material.
 */
#include "app/reports/Prog560.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/scratch_query.h"
#include "app/reports/movement_reports.h"
#include "platform/ui/wait_cursor.h"

#include <QCheckBox>
#include <QGroupBox>

namespace quendor {

namespace {

// "É obrigatório ..." when the opening balance is asked for without a material.
bool MovementMaterialRequired(TForm960& form) {
  // Passes when no balance is asked for or a number above zero is given; zero stands for no
  // material chosen.
  if (!form.Criteria().Checked("CheckBox3") || form.Criteria().Integer("frNumMaterial") > 0)
    return true;
  DM().MyMessage("É obrigatório informar o número do material quando a opção de saldo anterior estiver "
                 "ativada.",
                 "OK", platform::TDialogType::Error, &form);
  if (auto* edit = form.findChild<QWidget*>("frNumMaterial"))
    edit->setFocus();
  return false;
}

// The opening balance in a row of its own before the first, and the summary with the grand total.
void MovementOpeningBalance(TForm960& form) {
  const bool withBalance = form.Criteria().Checked("CheckBox3");
  // Set on every load, so a run without the balance hides the total left visible by an earlier
  // one.
  form.ppReport1().Summary.Visible = withBalance;
  if (!withBalance)
    return;
  const qorvan::TDateTime start = form.Criteria().Date("frData1");
  const double balance =
      static_cast<TForm560&>(form).SelecionaSaldoAnterior(form.Criteria().Integer("frNumMaterial"), start);
  platform::TClientDataSet& rows = form.ClientDS1();
  // Insert places the new row before the current one, hence the move to the first. With no
  // movements in the period the balance is the only row.
  rows.First();
  rows.Insert();
  // A period from 10 May shows the balance under 9 May. The queries take dates before 10 May only,
  // so that day's movements are not counted twice.
  rows.FieldByName("qData").SetAsDateTime(start - 1);
  rows.FieldByName("qQuantidade").SetAsFloat(balance);
  rows.FieldByName("qOperacao").SetAsString("Saldo Anterior");
  rows.Post();
}

TReportDescription MovementByMaterial() {
  TReportDescription report = MovementReport(TMovementReportKind::ByMaterial);
  report.Hooks.Check = MovementMaterialRequired;
  report.Hooks.RowsLoaded = MovementOpeningBalance;
  return report;
}

} // namespace

TForm560::TForm560(QWidget* parent) : TForm960(MovementByMaterial(), parent) {
  setObjectName("Form560");
  ppReport1().Summary.Visible = false;
  if (auto* check = findChild<QCheckBox*>("CheckBox3"))
    connect(check, &QCheckBox::toggled, this, &TForm560::CheckBox3Click);
}

void TForm560::CheckBox3Click() {
  auto* check = findChild<QCheckBox*>("CheckBox3");
  auto* edit = findChild<QWidget*>("frNumMaterial");
  // The group box is found as the edit's parent; if that is another kind of widget, the cast gives
  // null and the title stays.
  auto* box = edit == nullptr ? nullptr : qobject_cast<QGroupBox*>(edit->parentWidget());
  if (check == nullptr || box == nullptr)
    return;
  box->setTitle(check->isChecked() ? " Número do Material (obrigatório) "
                                   : " Número do Material (opcional) ");
}

double TForm560::SelecionaSaldoAnterior(int vNumMaterial, qorvan::TDateTime vData) {
  platform::TWaitCursor wait;
  const bool activeOnly = !Criteria().Checked("CheckBox2");
  // Query0 is shared through the data module, so each pass closes it before the next statement is
  // filled in.
  qorvan::TQORVANQuery& query = DM().Query0();
  // The receipts add, the issues subtract.
  const std::pair<const char*, double> parts[] = {
      {"Select T04_NumMaterial, Sum(T18_Qtd) as qQuantidade From T17_ENT1, T18_ENT2, T04_MATE Where "
       "T17_Exclusao is Null and T17_Entrada = True and T17_NumEntrada = T18_NumEntrada and T18_NumMaterial "
       "= T04_NumMaterial and T17_Data < :p0 and T04_NumMaterial = :p1",
       1.0},
      {"Select T04_NumMaterial, Sum(T20_Qtd) as qQuantidade From T19_SAI1, T20_SAI2, T04_MATE Where "
       "T19_Exclusao is Null and T19_Saida = True and T19_NumSaida = T20_NumSaida and T20_NumMaterial = "
       "T04_NumMaterial and T19_Data < :p0 and T04_NumMaterial = :p1",
       -1.0}};
  // Receipts of 120 and issues of 45 give 75. Without movements the Group By returns no row, the
  // part adds nothing and the balance stays 0.
  double balance = 0;
  for (const auto& [select, sign] : parts) {
    std::vector<std::string> lines{select};
    // This condition has to come between the Where lines and the Group By.
    if (activeOnly)
      lines.emplace_back("and T04_Desativado = False");
    lines.emplace_back("Group By T04_NumMaterial");
    FillQuery(query, lines);
    // Both statements must keep the date as parameter 0 and the material as parameter 1.
    Param(query, 0).SetAsDate(vData);
    Param(query, 1).SetAsInteger(vNumMaterial);
    query.Open();
    if (!query.Eof())
      balance += sign * query.FieldByName("qQuantidade").AsFloat();
    query.Close();
  }
  return balance;
}

QUENDOR_REGISTER_FORM("REL5_Movimentacao", Modal, TForm560);

} // namespace quendor
