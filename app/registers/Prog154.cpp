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
  if (!DM().vProgramaAberto)
    return;
  if (!DBGrid1->isHidden())
    BotaoFiltrarClick();
  else
    frFiltro->setFocus();
}

void TForm154::BotaoFiltrarClick() {
  DBGrid1->hide();
  qorvan::TQORVANQuery& query = DM().Query2();
  FillQuery(query, {"Select T08_Fornecedor, T08_NumFornec, T08_Desativado ", "From T08_FORN ", "Where ",
                    "T08_Exclusao is Null  and ", "T08_Fornecedor like :p00 ", "Order By T08_Fornecedor  "});
  Param(query, 0).SetAsString("%" + frFiltro->text().toStdString() + "%");
  LoadClientDS(query, "T08_NumFornec");
}

void TForm154::BotaoExcluiClick() {
  TForm944::BotaoExcluiClick();
  if (DBGrid1->isHidden() || !CurrentRowForExclusion())
    return;
  if (DM().MyMessage("Confirma a exclusão ?", "YesNo", platform::TDialogType::Confirmation, this) !=
      platform::kResultYes) {
    DBGrid1->setFocus();
    return;
  }
  TContrT08_FORN controller;
  controller.OBJ_MODEL.T08_NUMFORNEC = ClientDS1.FieldByName("T08_NumFornec").AsInteger();
  if (controller.Excluir())
    BotaoFiltrarClick();
  DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Information, this);
  frFiltro->setFocus();
}

} // namespace quendor
