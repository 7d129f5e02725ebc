/*
 * Lists users by name and deletes the one on the current row. BotaoFiltrarClick fills ClientDS1;
 * BotaoExcluiClick gives the template's ExcluiCurrentRow two callbacks, one that decides whether
 * the row may go and one that deletes it through the controller.
 */
#include "app/core/Prog064.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/scratch_query.h"
#include "app/core/users_controller.h"

namespace quendor {

QUENDOR_REGISTER_FORM("FER_CadastroUsuario_Exc", Tab, TForm064);

namespace {

constexpr int kFirstUser = 1;

} // namespace

TForm064::TForm064(QWidget* parent) : TForm944(parent) {
  setObjectName("Form064");
  setWindowTitle(QString::fromUtf8("Exclusão de Usuários"));
  Label1->setText(QString::fromUtf8("Filtro: Informe o nome do usuário a ser excluído"));
  DBGrid1->SetColumns(
      {{"T01_Usuario", QString::fromUtf8("Selecione o nome do usuário e clique no botão \"Exclui\""), {}}});
}

void TForm064::FormActivate() {
  ActivateList();
}

void TForm064::BotaoFiltrarClick() {
  DBGrid1->hide();
  qorvan::TQORVANQuery& query = DM().Query2();
  // Only users with a deletion mark are left out; deactivated ones are still listed and can be
  // deleted.
  FillQuery(query, {"Select T01_Usuario, T01_NumUsuario, T01_Desativado ", "From T01_USUA ", "Where ",
                    "T01_Exclusao is Null and ", "T01_Usuario like :p00 ", "Order By T01_Usuario "});
  Param(query, 0).SetAsString("%" + frFiltro->text().toStdString() + "%");
  LoadClientDS(query, std::string(), true);
}

void TForm064::BotaoExcluiClick() {
  // Reads the current row each time it is called, so the check and the deletion both use the row
  // current at that moment. The callbacks hold it by reference and must not outlive this method.
  const auto user = [this] { return ClientDS1.FieldByName("T01_NumUsuario").AsInteger(); };
  const auto allowed = [this, &user] {
    if (user() != kFirstUser)
      return true;
    DM().MyMessage(QString::fromUtf8("O usuário 001 não pode ser excluído."), "OK",
                   platform::TDialogType::Error, this);
    frFiltro->setFocus();
    return false;
  };
  ExcluiCurrentRow(
      [&user](QString& message) {
        TContrT01_USUA controller;
        controller.OBJ_MODEL.F01_NUMUSUARIO = user();
        const bool deleted = controller.Excluir();
        // The controller's text goes back through the reference whether or not the deletion
        // worked.
        message = controller.MSG_MENSAGEM;
        return deleted;
      },
      platform::TDialogType::Confirmation, allowed);
}

} // namespace quendor
