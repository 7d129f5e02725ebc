/*
 * Joins the material list and the material fields in the two-page alteration template. A row goes
 * from ClientDS1 into the fields, then through the shared save routine, and Cancel's path back to
 * the list also ends a successful save. A derived form can reuse all this with other field options
 * through the second constructor.
 */
#include "app/registers/Prog122.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/registers/material_controller.h"
#include "app/registers/material_save.h"

namespace quendor {

QUENDOR_REGISTER_FORM("CAD_Material_Alt", Tab, TForm122);

TForm122::TForm122(QWidget* parent)
    : TForm122(parent, {.ShowStock = true, .InfoButtons = true, .NumberLabel = false}) {
  // Bound here and not in the delegated constructor, so a derived form that uses that one gets no
  // picture handlers.
  Fields.BindPictureHandlers(this, BotaoOK, false);
}

TForm122::TForm122(QWidget* parent, const TMaterialFields::TOptions& options)
    : TForm942(parent), Fields(GroupBox1, options), List(*this, "Filtro: Informe o nome do material") {
  setObjectName("Form122");
  setWindowTitle("Alteração de Materiais");
  // The edit page's buttons follow its fields, as on the inclusion tab: Enter after "Observações"
  // reaches OK.
  setTabOrder(Fields.frOBS, BotaoOK);
  setTabOrder(BotaoOK, BotaoCancela);
  setTabOrder(BotaoCancela, BotaoFechar2);
}

void TForm122::FormActivate() {
  TForm942::FormActivate();
  // The page is tested after the base activation, which may have changed it.
  if (!DM().vProgramaAberto || PageControl1->currentWidget() != TabSheet1)
    return;
  DM().PreencheDBlookup("AlteraGrupo");
  Fields.ShowGroups(DM().LookupGrupo_Alt());
  Fields.ApplyDecimals();
  ActivateList();
}

void TForm122::BotaoFiltrarClick() {
  PageControl1->setCurrentWidget(TabSheet1);
  DBGrid1->hide();
  List.Filter();
}

void TForm122::BotaoAlteraClick() {
  if (!BeginAlteration("T04_NumMaterial"))
    return;
  Fields.LoadRow(ClientDS1);
  Fields.frNome->setFocus();
}

void TForm122::BotaoOKClick() {
  // A refused or failed save stays on the edit page; success leaves it as Cancel does.
  if (ValidateAndSaveMaterial(this, Fields, TContrT04_MATE::kAlteracao, frNumero->text().toInt()))
    BotaoCancelaClick();
}

void TForm122::BotaoCancelaClick() {
  CancelToList("T04_NumMaterial");
}

} // namespace quendor
