/*
 * Collects a name and a password and passes them to a TContrT01_USUA controller, which validates
 * and saves the user and supplies the message to show. The form keeps no state of its own between
 * users: BotaoCancelaClick empties the fields at creation, on cancel and after each save. The
 * login switch follows a separate path, from CheckBox1 straight to the controller.
 */
#include "app/core/Prog060.h"

#include "app/core/Prog066.h"
#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/form_widgets.h"
#include "app/core/users_controller.h"
#include "platform/ui/text_edit.h"

#include <QCheckBox>
#include <QGridLayout>

namespace quendor {

QUENDOR_REGISTER_FORM("FER_CadastroUsuario_Inc", Tab, TForm060);

TForm060::TForm060(QWidget* parent) : TForm940(parent) {
  setObjectName("Form060");
  setWindowTitle(QString::fromUtf8("Inclusão de Usuários"));

  frUsuario = new platform::TTextEdit(GroupBox1, "frUsuario", 20, true);
  frSenha = new platform::TTextEdit(GroupBox1, "frSenha", 20, true);
  MaskPassword(frSenha, '*');
  CheckBox1 = new QCheckBox(" Exibir tela de senha ao entrar no sistema", GroupBox1);
  CheckBox1->setObjectName("CheckBox1");
  // A widget can hold only one layout, so the template must leave GroupBox1 without one.
  auto* fields = new QGridLayout(GroupBox1);
  fields->addWidget(NamedLabel(GroupBox1, "Label1", QString::fromUtf8("Nome do Usuário")), 0, 0);
  fields->addWidget(frUsuario, 0, 1);
  fields->addWidget(NamedLabel(GroupBox1, "Label2", "Senha"), 1, 0);
  fields->addWidget(frSenha, 1, 1);
  fields->addWidget(
      NamedLabel(GroupBox1, "Label3", QString::fromUtf8("Não esqueça de criar um usuário/senha.")), 2, 0, 1,
      2);
  fields->addWidget(CheckBox1, 3, 0, 1, 2);
  setTabOrder(frUsuario, frSenha);

  // Only a click writes the switch: setting the box from the settings here writes nothing.
  qorvan::TQORVANTable& config = DM().T03_CONFIG();
  config.Open();
  CheckBox1->setChecked(config.FieldByName("T03_PedeSenha2").AsBoolean());
  config.Close();
  // Must stay on clicked: toggled would also fire for setChecked, and merely showing the stored
  // value would then write it and bring up a message.
  connect(CheckBox1, &QCheckBox::clicked, this, [this](bool checked) { CheckBox1Click(checked); });

  // The class is named because virtual dispatch does not reach derived classes during
  // construction; this states which version runs.
  TForm060::BotaoCancelaClick();
}

void TForm060::BotaoCancelaClick() {
  frUsuario->clear();
  frSenha->clear();
  frUsuario->setFocus();
}

// The setting is written first and the reminder or notice follows only if that worked, so the user
// is never told of a change that was not saved.
void TForm060::CheckBox1Click(bool checked) {
  TContrT01_USUA controller;
  if (!controller.HabilitarAcesso(checked))
    DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, this);
  else if (checked)
    DM().MyMessage(
        QString::fromUtf8("Você ativou o acesso ao sistema através de senha.\rNão esqueça de criar um "
                          "usuário/senha para poder \racessar o sistema quando for acessá-lo da próxima "
                          "vez."),
        "OK", platform::TDialogType::Information, this);
  else
    DM().MyMessage(QString::fromUtf8("Você desativou o acesso ao sistema através de usuário/senha."), "OK",
                   platform::TDialogType::Information, this);
}

// Validar must pass before Gravar is called. If either fails, the typed values stay in the fields
// so the user can correct them and press OK again.
void TForm060::BotaoOKClick() {
  TContrT01_USUA controller;
  controller.OBJ_MODEL.F01_NUMUSUARIO = 0;
  controller.OBJ_MODEL.F01_USUARIO = frUsuario->text();
  controller.OBJ_MODEL.F01_SENHA = frSenha->text();
  if (!controller.Validar(TContrT01_USUA::kInclusao)) {
    DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, this);
    frUsuario->setFocus();
    return;
  }
  if (!controller.Gravar(TContrT01_USUA::kInclusao)) {
    DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, this);
    return;
  }
  DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Information, this);
  // Clears the fields before the question, so the password does not remain in the form while the
  // question or the editor is open.
  BotaoCancelaClick();
  if (DM().MyMessage(QString::fromUtf8("Deseja selecionar as opções que este usuário NÃO poderá acessar ?"),
                     "YesNo", platform::TDialogType::Confirmation, this) == platform::kResultYes) {
    // The editor works on TDM::vConsulta1, the user just created.
    TForm066 editor(window());
    editor.exec();
  }
}

} // namespace quendor
