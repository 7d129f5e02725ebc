/*
 * Lists suppliers by name and deletes the chosen one through the exclusion template. The filter
 * query fills ClientDS1, whose current row then supplies the number to the delete callback.
 */
#include "app/registers/Prog154.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/scratch_query.h"
#include "app/registers/supplier_controller.h"

namespace quendor {

QUENDOR_REGISTER_FORM("CAD_Fornecedor_Exc", Tab, TForm154);

TForm154::TForm154(QWidget* parent) : TForm944(parent) {
  setObjectName("Form154");
  setWindowTitle("Exclusão de Fornecedores");
  Label1->setText("Filtro: Informe o nome do fornecedor a ser excluído");
  DBGrid1->SetColumns({{"T08_Fornecedor", "Selecione o fornecedor e clique no botão \"Exclui\"", {}}});
}

void TForm154::FormActivate() {
  ActivateList();
}

void TForm154::BotaoFiltrarClick() {
  DBGrid1->hide();
  qorvan::TQORVANQuery& query = DM().Query2();
  // The number is selected although the grid shows only the name, because the deletion reads it
  // from the row. Deactivated suppliers are not filtered out, so they can be deleted too.
  FillQuery(query, {"Select T08_Fornecedor, T08_NumFornec, T08_Desativado ", "From T08_FORN ", "Where ",
                    "T08_Exclusao is Null  and ", "T08_Fornecedor like :p00 ", "Order By T08_Fornecedor  "});
  // An empty filter gives "%%" and lists every named supplier not yet deleted.
  Param(query, 0).SetAsString("%" + frFiltro->text().toStdString() + "%");
  LoadClientDS(query, "T08_NumFornec");
}

void TForm154::BotaoExcluiClick() {
  // The controller's message is passed out on refusal as well as on success, and the returned flag
  // tells the two apart.
  ExcluiCurrentRow([this](QString& message) {
    TContrT08_FORN controller;
    controller.OBJ_MODEL.T08_NUMFORNEC = ClientDS1.FieldByName("T08_NumFornec").AsInteger();
    const bool deleted = controller.Excluir();
    message = controller.MSG_MENSAGEM;
    return deleted;
  });
}

} // namespace quendor
