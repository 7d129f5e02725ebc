/*
 * Lets the logged-in user replace their password. BotaoOKClick works in a fixed order: it checks
 * the current password through the controller, then that a new one was typed, and only then saves.
 * Any failure leaves the window open for another try, and only a successful save accepts the
 * dialog.
 */
#include "app/core/Prog068.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/form_widgets.h"
#include "app/core/program_end.h"
#include "app/core/register_text.h"
#include "app/core/template_support.h"
#include "app/core/users_controller.h"
#include "platform/ui/text_edit.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace quendor {

QUENDOR_REGISTER_FORM("FER_AlteraSenha", Modal, TForm068);

namespace {

// Compared with the count before it is incremented: the wrong attempts see 0, 1 and 2, so the
// third one matches.
constexpr int kTriesBeforeEnd = 2;

} // namespace

TForm068::TForm068(QWidget* parent) : QDialog(parent) {
  setObjectName("Form068");
  setWindowTitle(QString::fromUtf8("Mudança da Senha"));

  frUsuario_ = new platform::TTextEdit(this, "frUsuario", 20, true);
  // The name is for display only. The user to change is identified by vNumUsuario, so this field
  // is never read back.
  frUsuario_->setReadOnly(true);
  frUsuario_->setFocusPolicy(Qt::NoFocus);
  frSenha_ = new platform::TTextEdit(this, "frSenha", 20, true);
  MaskPassword(frSenha_, '#');
  frNovaSenha_ = new platform::TTextEdit(this, "frNovaSenha", 20, true);
  MaskPassword(frNovaSenha_, '#');
  auto* botaoOK = TemplateButton(this, "BotaoOK", "OK");
  auto* botaoFechar = TemplateButton(this, "BotaoFechar", "Fechar");

  auto* layout = new QGridLayout(this);
  layout->addWidget(NamedLabel(this, "Label1", QString::fromUtf8("Nome do Usuário")), 0, 0);
  layout->addWidget(frUsuario_, 0, 1);
  layout->addWidget(NamedLabel(this, "Label2", "Senha Atual"), 1, 0);
  layout->addWidget(frSenha_, 1, 1);
  layout->addWidget(NamedLabel(this, "Label3", "Nova Senha"), 2, 0);
  layout->addWidget(frNovaSenha_, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(botaoOK);
  buttons->addStretch();
  buttons->addWidget(botaoFechar);
  layout->addLayout(buttons, 3, 0, 1, 2);
  // Ties the window to the layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  frUsuario_->setText(DM().vUsuario);
  frSenha_->setFocus();

  connect(botaoOK, &QPushButton::clicked, this, &TForm068::BotaoOKClick);
  connect(botaoFechar, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm068::BotaoOKClick() {
  TContrT01_USUA controller;
  // The number must be set before SenhaConfere, and the same controller later carries it into
  // Gravar.
  controller.OBJ_MODEL.F01_NUMUSUARIO = DM().vNumUsuario;
  bool matches = false;
  try {
    matches = controller.SenhaConfere(frSenha_->text());
  } catch (const std::exception& error) {
    DM().MyMessage(DatabaseAccessMessage(error), "OK", platform::TDialogType::Error, this);
    // A failed database access returns before the counter is touched, so it does not count as a
    // wrong password.
    return;
  }
  if (!matches) {
    if (vTentativa++ == kTriesBeforeEnd)
      EndProgram();
    DM().MyMessage("Senha atual incorreta.", "OK", platform::TDialogType::Error, this);
    frSenha_->setFocus();
    return;
  }
  // Trimming only decides whether anything was typed: a field of blanks is refused, but an
  // accepted password is handed on as typed, outer blanks included.
  if (TrimControl(frNovaSenha_->text()).isEmpty()) {
    DM().MyMessage("Informe a nova senha.", "OK", platform::TDialogType::Error, this);
    frNovaSenha_->setFocus();
    return;
  }
  controller.OBJ_MODEL.F01_SENHA = frNovaSenha_->text();
  if (controller.Gravar(TContrT01_USUA::kAlteraSenha)) {
    // The controller supplies the text for both outcomes; the result of Gravar picks the icon and
    // whether the window closes.
    DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Information, this);
    accept();
  } else {
    DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, this);
  }
}

} // namespace quendor
