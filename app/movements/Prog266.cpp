/*
 * Collects what a requisition still lacks to become an issue. The constructor builds the inputs,
 * binds the cost centre list and wires the buttons; OK goes through BotaoOKClick, which calls
 * accept() only when date and cost centre pass. The dialog saves nothing itself: the caller
 * presets the public inputs before exec() and reads them afterwards, while the dialog still
 * exists.
 */
#include "app/movements/Prog266.h"

#include "app/core/data_module.h"
#include "app/core/template_support.h"
#include "app/registers/labelled_input.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/text_edit.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quendor {

TForm266::TForm266(QWidget* parent) : QDialog(parent) {
  setObjectName("Form266");
  setWindowTitle(QString::fromUtf8("Conversão da Requisição"));

  auto* group =
      new QGroupBox(QString::fromUtf8(" Informações adicionais para a conversão da requisição "), this);
  group->setObjectName("GroupBox1");
  auto* grid = new QGridLayout(group);
  frNumNota = Labelled(grid, new platform::TTextEdit(group, "frNumNota", 10, true), "Nota de Saída", 0, 0);
  frData = Labelled(grid, new platform::TDateEdit(group, "frData", "Selecione a data"), "Data", 0, 1);
  frData->SetDate(QDate::currentDate());
  frNumCC = Labelled(grid, new platform::TDBLookupComboBox(group, "frNumCC"), "Centro de Custo", 1, 0, 2);
  // Fills the shared look-up in the data module before this dialog's own data source is pointed at
  // it.
  DM().PreencheDBlookup("IncluiCC");
  DataSourceT07.SetDataSet(&DM().LookupCC_Inc());
  frNumCC->SetKeyField("T07_NUMCC");
  frNumCC->SetListField("T07_CENTROCUSTO");
  frNumCC->SetListSource(&DataSourceT07);
  frObs1 =
      Labelled(grid, new platform::TTextEdit(group, "frObs1", 40), QString::fromUtf8("Observações"), 2, 0, 2);
  // The second observation line has no label of its own; it sits in the grid below the first,
  // across both columns.
  frObs2 = new platform::TTextEdit(group, "frObs2", 40);
  grid->addWidget(frObs2, 6, 0, 1, 2);

  BotaoOK = TemplateButton(this, "BotaoOK", "OK");
  BotaoFechar = TemplateButton(this, "BotaoFechar", "Fechar", "Fechar");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(RightButtonRow({BotaoOK, BotaoFechar}));

  JvEnterAsTab1 = new platform::TEnterAsTab(this);
  // OK is wired to the checks and not straight to accept(), while Fechar goes directly to reject()
  // and skips them.
  connect(BotaoOK, &QPushButton::clicked, this, [this] { BotaoOKClick(); });
  connect(BotaoFechar, &QPushButton::clicked, this, &QDialog::reject);
  frNumNota->setFocus();
}

// Checks the date first, then the cost centre. The first failure shows its message, puts the focus
// on that input and leaves the dialog open. Document number and observations are not checked, so
// they may reach the caller empty.
void TForm266::BotaoOKClick() {
  // The empty case is settled before the validity test, so a cleared date counts as today and is
  // not refused.
  if (frData->IsEmpty())
    frData->SetDate(QDate::currentDate());
  // A date typed in part converts nothing: it would reach the issue as no date at all.
  if (!frData->Date().isValid()) {
    DM().MyMessage(platform::TDateEdit::kInvalidDateText, "OK", platform::TDialogType::Error, this);
    frData->Edit()->setFocus();
    return;
  }
  if (frNumCC->Text().isEmpty()) {
    DM().MyMessage(QString::fromUtf8("É necessário informar o Centro de Custo."), "OK",
                   platform::TDialogType::Error, this);
    frNumCC->setFocus();
    return;
  }
  accept();
}

void TForm266::showEvent(QShowEvent* event) {
  // The flag takes the result of the centring: until that returns true, each show tries again;
  // afterwards the dialog keeps the place the user gave it.
  if (!Placed_)
    Placed_ = CentreOnMainWindow(this);
  QDialog::showEvent(event);
}

} // namespace quendor
