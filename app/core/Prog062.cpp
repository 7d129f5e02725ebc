/*
 * Works on two pages: a filtered list of users and an edit page for the chosen one.
 * BotaoFiltrarClick loads ClientDS1, BotaoAlteraClick copies its current row into the fields, and
 * BotaoOKClick hands the fields to a TContrT01_USUA controller and returns to the list.
 * BotaoAcessoClick goes from the list row to the TForm066 editor through the data module's
 * vConsulta1.
 */
#include "app/core/Prog062.h"

#include "app/core/Prog066.h"
#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/form_widgets.h"
#include "app/core/scratch_query.h"
#include "app/core/template_support.h"
#include "app/core/users_controller.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>

namespace quendor {

QUENDOR_REGISTER_FORM("FER_CadastroUsuario_Alt", Tab, TForm062);

TForm062::TForm062(QWidget* parent) : TForm942(parent) {
  setObjectName("Form062");
  setWindowTitle(QString::fromUtf8("Alteração de Usuários"));
  Label1->setText(QString::fromUtf8("Filtro: Informe o nome do usuário a ser alterado"));
  DBGrid1->SetColumns({{"T01_Usuario", QString::fromUtf8("Selecione o nome do usuário a ser alterado"), {}}});

  BotaoAcessos = TemplateButton(Panel2, "BotaoAcessos", "Acessos",
                                QString::fromUtf8("Restringe o acesso do usuário às funções do sistema."));
  // Position 1 makes this the second item of the template's button row. The cast is unchecked, so
  // Panel2 must keep a QHBoxLayout.
  static_cast<QHBoxLayout*>(Panel2->layout())->insertWidget(1, BotaoAcessos);

  frNome = new platform::TTextEdit(GroupBox1, "frNome", 20, true);
  frSenha = new platform::TTextEdit(GroupBox1, "frSenha", 20, true);
  MaskPassword(frSenha, '*');
  frDesativado = new QCheckBox("Desativado", GroupBox1);
  frDesativado->setObjectName("frDesativado");
  auto* fields = new QGridLayout(GroupBox1);
  fields->addWidget(NamedLabel(GroupBox1, "Label2", QString::fromUtf8("Nome do Usuário")), 0, 0);
  fields->addWidget(frNome, 0, 1);
  fields->addWidget(NamedLabel(GroupBox1, "Label3", "Senha"), 1, 0);
  fields->addWidget(frSenha, 1, 1);
  fields->addWidget(frDesativado, 2, 1);

  connect(BotaoAcessos, &QPushButton::clicked, this, [this] { BotaoAcessoClick(); });
}

void TForm062::FormActivate() {
  TForm942::FormActivate();
  // While vProgramaAberto is false, activation stops after the template's own handling and no list
  // is loaded.
  if (!DM().vProgramaAberto)
    return;
  ActivateList();
}

void TForm062::BotaoFiltrarClick() {
  PageControl1->setCurrentWidget(TabSheet1);
  DBGrid1->hide();
  // The list names the users only: no password or hash ever reaches a grid.
  qorvan::TQORVANQuery& query = DM().Query2();
  FillQuery(query, {"Select T01_NumUsuario, T01_Usuario, T01_Desativado From T01_USUA ", "Where ",
                    "T01_Exclusao is Null and ", "T01_Usuario like :p00 ", "Order By T01_Usuario  "});
  // Matches the text anywhere in the name: "ana" becomes "%ana%", and an empty filter becomes
  // "%%", which lists every user not marked as deleted. As a parameter, a quote in the text cannot
  // break the statement, though a typed % still acts as a wildcard.
  Param(query, 0).SetAsString("%" + frFiltro->text().toStdString() + "%");
  LoadClientDS(query, "T01_NumUsuario", true);
}

void TForm062::BotaoAlteraClick() {
  // When the template refuses to start the alteration, the fields are left untouched.
  if (!BeginAlteration("T01_NumUsuario"))
    return;
  frNome->setText(QString::fromStdString(ClientDS1.FieldByName("T01_Usuario").AsString()));
  // Empty: the stored password is never read back, and an empty one is kept as it is.
  frSenha->clear();
  frDesativado->setChecked(ClientDS1.FieldByName("T01_Desativado").AsBoolean());
  frNome->setFocus();
}

void TForm062::BotaoCancelaClick() {
  CancelToList("T01_NumUsuario");
}

void TForm062::BotaoOKClick() {
  TContrT01_USUA controller;
  // The number identifies the row to change, so renaming the user does not affect which one is
  // saved. It comes from frNumero and not from the list's current row.
  controller.OBJ_MODEL.F01_NUMUSUARIO = frNumero->text().toInt();
  controller.OBJ_MODEL.F01_USUARIO = frNome->text();
  controller.OBJ_MODEL.F01_SENHA = frSenha->text();
  controller.OBJ_MODEL.F01_DESATIVADO = frDesativado->isChecked();
  if (!controller.Validar(TContrT01_USUA::kAlteracao)) {
    DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, this);
    frNome->setFocus();
    return;
  }
  // A failed save stays on the edit page with the typed values; only a successful one goes back to
  // the list.
  if (!controller.Gravar(TContrT01_USUA::kAlteracao)) {
    DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, this);
    return;
  }
  DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Information, this);
  BotaoCancelaClick();
}

void TForm062::BotaoAcessoClick() {
  // isHidden tells whether the grid itself was hidden, as BotaoFiltrarClick does before loading;
  // it stays false when only a parent page is out of view. With the grid hidden there is no row to
  // take the user from.
  if (DBGrid1->isHidden())
    return;
  // Set before the editor is created, since vConsulta1 is how the editor learns which user it
  // works on.
  DM().vConsulta1 = ClientDS1.FieldByName("T01_NumUsuario").AsInteger();
  TForm066 editor(window());
  editor.exec();
}

} // namespace quendor
