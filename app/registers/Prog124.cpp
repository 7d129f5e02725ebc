#include "app/registers/Prog124.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/registers/material_controller.h"

namespace quendor {

QUENDOR_REGISTER_FORM("CAD_Material_Exc", Tab, TForm124);

TForm124::TForm124(QWidget* parent)
    : TForm944(parent), List(*this, "Filtro: Informe o nome do material a ser excluído") {
  setObjectName("Form124");
  setWindowTitle("Exclusão de Materiais");
}

void TForm124::FormActivate() {
  if (!DM().vProgramaAberto)
    return;
  if (!DBGrid1->isHidden())
    BotaoFiltrarClick();
  else
    frFiltro->setFocus();
}

void TForm124::BotaoFiltrarClick() {
  DBGrid1->hide();
  List.Filter();
}

void TForm124::BotaoExcluiClick() {
  TForm944::BotaoExcluiClick();
  if (DBGrid1->isHidden() || !CurrentRowForExclusion())
    return;
  if (DM().MyMessage("Confirma a exclusão ?", "YesNo", platform::TDialogType::Confirmation, this) !=
      platform::kResultYes) {
    DBGrid1->setFocus();
    return;
  }
  TContrT04_MATE controller;
  controller.OBJ_MODEL.T04_NUMMATERIAL = ClientDS1.FieldByName("T04_NumMaterial").AsInteger();
  if (controller.Excluir())
    BotaoFiltrarClick();
  DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Information, this);
  frFiltro->setFocus();
}

} // namespace quendor
