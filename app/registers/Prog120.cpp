/*
 * Places a set of material fields in the inclusion template and drives one entry after another.
 * Activation refreshes the groups and decimals, and OK hands the fields to the shared
 * validate-and-save routine. A successful save and Cancel end in the same clearing.
 */
#include "app/registers/Prog120.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/registers/material_controller.h"
#include "app/registers/material_picture.h"
#include "app/registers/material_save.h"

namespace quendor {

QUENDOR_REGISTER_FORM("CAD_Material_Inc", Tab, TForm120);

TForm120::TForm120(QWidget* parent)
    : TForm940(parent), Fields(GroupBox1, {.ShowStock = false, .InfoButtons = true, .NumberLabel = false}) {
  setObjectName("Form120");
  setWindowTitle("Inclusão de Materiais");
  Fields.BindPictureHandlers(this, BotaoOK, true);
  BotaoCancelaClick();
}

void TForm120::FormActivate() {
  if (!DM().vProgramaAberto)
    return;
  // A picture path already entered leaves the dialog's folder alone when the user comes back to
  // the tab.
  if (Fields.frFoto->Text().isEmpty())
    Fields.frFoto->SetInitialDir(PictureFolder());
  Fields.ApplyDecimals();
  DM().PreencheDBlookup("IncluiGrupo");
  Fields.ShowGroups(DM().LookupGrupo_Inc());
}

void TForm120::BotaoOKClick() {
  // Number 0 goes with kInclusao; a false result skips the clearing, so the entry stays.
  if (ValidateAndSaveMaterial(this, Fields, TContrT04_MATE::kInclusao, 0))
    BotaoCancelaClick();
}

void TForm120::BotaoCancelaClick() {
  Fields.Clear();
  Fields.frNome->setFocus();
}

} // namespace quendor
