/*
 * Ties the shared material list to the exclusion template. The template's ExcluiCurrentRow
 * receives the delete as a callback, which takes the material number from the list's current row.
 */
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
  ActivateList();
}

void TForm124::BotaoFiltrarClick() {
  DBGrid1->hide();
  List.Filter();
}

void TForm124::BotaoExcluiClick() {
  // The callback gives back two things: whether the delete succeeded, and through the reference
  // the controller's message for either outcome.
  ExcluiCurrentRow([this](QString& message) {
    TContrT04_MATE controller;
    controller.OBJ_MODEL.T04_NUMMATERIAL = ClientDS1.FieldByName("T04_NumMaterial").AsInteger();
    const bool deleted = controller.Excluir();
    message = controller.MSG_MENSAGEM;
    return deleted;
  });
}

} // namespace quendor
