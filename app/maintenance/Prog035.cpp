/*
 * Changes material costs by a typed percentage, for one group or for all of them. Showing the
 * window fills the group lookup and links it to the combo; OK checks the percentage, reads the
 * optional group, asks for confirmation and passes both to AumentaValorCusto. Leaving goes through
 * done, which undoes what showEvent set up.
 */
#include "app/maintenance/Prog035.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/template_support.h"
#include "app/maintenance/cost_increase_update.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/wait_cursor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <optional>

namespace quendor {

QUENDOR_REGISTER_FORM("CAD_AumentaValorCusto", Modal, TForm035);

TForm035::TForm035(QWidget* parent) : QDialog(parent) {
  setObjectName("Form035");
  setWindowTitle("Aumenta Valor dos Materiais - Por Grupo");

  auto* groupBox = new QGroupBox(" Informe o Grupo (opcional) ", this);
  frNUMGRUPO = new platform::TDBLookupComboBox(groupBox, "frNUMGRUPO");
  frNUMGRUPO->SetKeyField("T06_NUMGRUPO");
  frNUMGRUPO->SetListField("T06_NOMEGRUPO");
  // Linked while the data source still has no dataset; showEvent supplies it, so the combo has
  // groups to offer only once the window is shown.
  frNUMGRUPO->SetListSource(&DataSourceT06);
  auto* groupLayout = new QHBoxLayout(groupBox);
  groupLayout->addWidget(frNUMGRUPO, 1);

  auto* percentBox = new QGroupBox(" Percentual a ser aplicado ", this);
  frPercentual = new platform::TCalcEdit(percentBox, "frPercentual");
  frPercentual->SetDecimalPlaces(4);
  frPercentual->SetDisplayFormat(",0.00##");
  frPercentual->SetValue(0);
  auto* percentLayout = new QHBoxLayout(percentBox);
  percentLayout->addWidget(frPercentual);
  percentLayout->addStretch();

  BotaoOK = TemplateButton(this, "BotaoOK", "OK", "Aumenta o valor de custo pelo percentual informado.");
  BotaoFechar = TemplateButton(this, "BotaoFechar", "Fechar");
  auto* buttons = RightButtonRow({BotaoOK, BotaoFechar});

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(groupBox);
  layout->addWidget(percentBox);
  layout->addStretch();
  layout->addLayout(buttons);

  connect(BotaoOK, &QPushButton::clicked, this, &TForm035::BotaoOKClick);
  connect(BotaoFechar, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm035::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  try {
    // The lookup is filled before it is linked. If filling it throws, the user gets the message
    // and the window stays usable without a group list, as the group is optional.
    DM().PreencheDBlookup("AlteraGrupo");
    DataSourceT06.SetDataSet(&DM().LookupGrupo_Alt());
  } catch (const std::exception& error) {
    DM().MyMessage(DatabaseQueryMessage(error), "OK", platform::TDialogType::Error, this);
  }
}

void TForm035::done(int result) {
  // The combo's link goes first, so that it does not go on reading a lookup while the query
  // closes.
  DataSourceT06.SetDataSet(nullptr);
  DM().Query0().Close();
  QDialog::done(result);
}

void TForm035::BotaoOKClick() {
  const double percentual = frPercentual->Value();
  // Zero is also the initial value, so OK on an untouched window ends here, before any question is
  // asked.
  if (percentual == 0) {
    DM().MyMessage(QString::fromUtf8("O percentual a ser aplicado não pode ser zero."), "OK",
                   platform::TDialogType::Error, this);
    frPercentual->setFocus();
    return;
  }
  std::optional<int> group;
  // An empty text, not a key of 0, means that no group was chosen: group then stays without a
  // value and the update covers all the groups.
  if (!frNUMGRUPO->Text().isEmpty())
    group = frNUMGRUPO->KeyValue();
  const QString question =
      group.has_value()
          ? QString::fromUtf8(
                "Confirma a atualização dos valores de custo de todos os itens do grupo informado ?")
          : QString::fromUtf8("Confirma a atualização dos valores de custo de todos os itens ?");
  if (DM().MyMessage(question, "YesNo", platform::TDialogType::Confirmation, this) != platform::kResultYes)
    return;

  // The outcome is kept in a flag and reported after the block, so that the hourglass is gone
  // before a message box waits for the user.
  bool done = false;
  {
    platform::TWaitCursor hourglass;
    try {
      AumentaValorCusto(percentual, group, DM().vCasasDecVal);
      done = true;
    } catch (const std::exception&) {
      done = false;
    }
  }
  if (done)
    DM().MyMessage(QString::fromUtf8("Atualização efetuada com sucesso."), "OK",
                   platform::TDialogType::Information, this);
  else
    DM().MyMessage(QString::fromUtf8("Ocorreu um erro na gravação dos dados. Tente novamente."), "OK",
                   platform::TDialogType::Error, this);
}

} // namespace quendor
