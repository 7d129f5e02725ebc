/*
 * Collects a receipt's optional data in a modal dialog. The constructor builds the inputs and
 * buttons, then sets the starting date; OK makes sure of a valid date before accepting, and the
 * caller reads the public fields while the dialog object still exists.
 */
#include "app/movements/Prog216.h"

#include "app/core/template_support.h"
#include "app/registers/labelled_input.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/text_edit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace quendor {

TForm216::TForm216(QWidget* parent) : QDialog(parent) {
  setObjectName("Form216");
  setWindowTitle("Converte Pedido de Compra");
  // Only the system menu's icons on the border: no help button.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* group = new QGroupBox(
      QString::fromUtf8(" Informações adicionais (opcionais) para a conversão do pedido  "), this);
  group->setObjectName("GroupBox1");
  auto* grid = new QGridLayout(group);
  frNumNota = Labelled(grid, new platform::TTextEdit(group, "frNumNota", 10, true), "Nota de Compra", 0, 0);
  frData = Labelled(grid, new platform::TDateEdit(group, "frData", "Selecione a data"), "Data", 1, 0);
  frObs1 = Labelled(grid, new platform::TTextEdit(group, "frObs1", 40, false),
                    QString::fromUtf8("Observações"), 2, 0);
  // The empty caption makes this line read as a continuation of the observations above.
  frObs2 = Labelled(grid, new platform::TTextEdit(group, "frObs2", 40, false), QString(), 3, 0);
  CheckBox1 = new QCheckBox(QString::fromUtf8("Alterar valor de custo no cadastro de materiais"), group);
  CheckBox1->setObjectName("CheckBox1");
  // Click focus keeps the box out of the Tab order, so keyboard movement through the fields passes
  // it by.
  CheckBox1->setFocusPolicy(Qt::ClickFocus);
  grid->addWidget(CheckBox1, 8, 0); // under the four labelled rows

  BotaoOK = TemplateButton(this, "BotaoOK", "OK");
  BotaoFechar = TemplateButton(this, "BotaoFechar", "Fechar", "Fechar");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(RightButtonRow({BotaoOK, BotaoFechar}));

  new platform::TEnterAsTab(this); // JvEnterAsTab1
  connect(BotaoOK, &QPushButton::clicked, this, [this] { BotaoOKClick(); });
  connect(BotaoFechar, &QPushButton::clicked, this, [this] { reject(); });
  // Must follow the creation of frData, which it writes to.
  FormCreate();
  frNumNota->setFocus();
}

void TForm216::FormCreate() {
  frData->SetDate(QDate::currentDate());
}

void TForm216::BotaoOKClick() {
  // Whoever reads the date after Accepted can rely on its being valid.
  if (!frData->Date().isValid())
    frData->SetDate(QDate::currentDate());
  accept();
}

void TForm216::showEvent(QShowEvent* event) {
  // Centring is tried at each show until it succeeds once; after that the dialog stays where the
  // user moved it.
  if (!Placed_)
    Placed_ = CentreOnMainWindow(this);
  QDialog::showEvent(event);
}

} // namespace quendor
