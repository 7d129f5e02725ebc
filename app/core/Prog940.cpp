/*
 * Builds the frame shared by the inclusion screens: an input area that takes the free height and a
 * button row beneath it. Clicks are routed to virtual methods, so a descendant supplies the
 * behaviour without connecting the buttons itself.
 */
#include "app/core/Prog940.h"

#include "app/core/template_support.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quendor {

TForm940::TForm940(QWidget* parent) : TTabFormTemplate(parent) {
  setObjectName("Form940");
  setWindowTitle("Modelo de Cadastramento");

  Panel2 = new QFrame(this);
  Panel2->setObjectName("Panel2");
  // The group is a child of Panel2 and is created empty; PlaceInputGroup takes care of its
  // position there.
  GroupBox1 = new QGroupBox(Panel2);
  GroupBox1->setObjectName("GroupBox1");
  PlaceInputGroup(Panel2, GroupBox1);

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameShape(QFrame::StyledPanel);
  BotaoOK = TemplateButton(Panel1, "BotaoOK", "OK", QString::fromUtf8("Efetiva a inclusão do registro."));
  BotaoCancela =
      TemplateButton(Panel1, "BotaoCancela", "Cancela", QString::fromUtf8("Cancela a inclusão do registro."));
  BotaoFechar = TemplateButton(Panel1, "BotaoFechar", "Fechar");
  auto* buttons = new QHBoxLayout(Panel1);
  buttons->addWidget(BotaoOK);
  buttons->addWidget(BotaoCancela);
  buttons->addStretch();
  buttons->addWidget(BotaoFechar);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The stretch of 1 gives all spare height to the input area, while the button row keeps its
  // natural height.
  layout->addWidget(Panel2, 1);
  layout->addWidget(Panel1);

  // The connection is made in the base constructor, but the virtual call is resolved at the click,
  // so the descendant's override runs. A descendant that connects the button again would handle
  // each click twice.
  connect(BotaoOK, &QPushButton::clicked, this, [this] { BotaoOKClick(); });
  connect(BotaoCancela, &QPushButton::clicked, this, [this] { BotaoCancelaClick(); });
  connect(BotaoFechar, &QPushButton::clicked, this, [this] { BotaoFecharClick(); });
}

} // namespace quendor
