/*
 * Reuses the alteration form as a viewer, with its own field options, a disabled input group and
 * no OK button.
 */
#include "app/registers/Prog128.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("CAD_Material_Con", Tab, TForm128);

TForm128::TForm128(QWidget* parent)
    : TForm122(parent, {.ShowStock = true, .InfoButtons = false, .NumberLabel = true}) {
  setObjectName("Form128");
  setWindowTitle("Consulta de Materiais");
  PageControl1->setTabText(PageControl1->indexOf(TabSheet2), "Consulta");
  // Qt disables child widgets with their parent, so one call covers the group's inputs.
  GroupBox1->setEnabled(false);
  BotaoCancela->setToolTip("Retorna à tela anterior");
}

void TForm128::BotaoAlteraClick() {
  TForm122::BotaoAlteraClick();
  BotaoOK->hide();
}

} // namespace quendor
