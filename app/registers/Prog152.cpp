/*
 * Runs the supplier list and its edit page on the two-page alteration template. The filter query
 * fills ClientDS1, the chosen row is loaded into the fields, and the save routine receives them
 * with the number shown on the page. Cancel's handler also serves as the way back after a
 * successful save.
 */
#include "app/registers/Prog152.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/scratch_query.h"
#include "app/registers/supplier_controller.h"
#include "app/registers/supplier_save.h"

namespace quendor {

QUENDOR_REGISTER_FORM("CAD_Fornecedor_Alt", Tab, TForm152);

TForm152::TForm152(QWidget* parent) : TForm942(parent), Fields(GroupBox1, true) {
  setObjectName("Form152");
  setWindowTitle("Alteração de Fornecedores");
  Label1->setText("Filtro: Informe o nome do fornecedor a ser alterado");
  DBGrid1->SetColumns({{"T08_Fornecedor", "Selecione o fornecedor a ser alterado", {}}});
}

void TForm152::FormActivate() {
  TForm942::FormActivate();
  // The base activation runs in either case, but no search starts before vProgramaAberto is set.
  if (!DM().vProgramaAberto)
    return;
  ActivateList();
}

void TForm152::BotaoFiltrarClick() {
  PageControl1->setCurrentWidget(TabSheet1);
  // Hiding the grid first keeps the old rows out of sight while the new search runs.
  DBGrid1->hide();
  qorvan::TQORVANQuery& query = DM().Query2();
  FillQuery(query, {"Select * From T08_FORN ", "Where ", "T08_Exclusao is Null and ",
                    "T08_Fornecedor like :p00 ", "Order By T08_Fornecedor  "});
  // The filter matches anywhere in the name: "sul" is sent as "%sul%", and an empty filter as
  // "%%", which lists every named supplier not deleted.
  Param(query, 0).SetAsString("%" + frFiltro->text().toStdString() + "%");
  LoadClientDS(query, "T08_NumFornec");
}

void TForm152::BotaoAlteraClick() {
  if (!BeginAlteration("T08_NumFornec"))
    return;
  Fields.LoadRow(ClientDS1);
}

void TForm152::BotaoOKClick() {
  if (ValidateAndSaveSupplier(this, Fields, TContrT08_FORN::kAlteracao, frNumero->text().toInt()))
    BotaoCancelaClick();
}

void TForm152::BotaoCancelaClick() {
  CancelToList("T08_NumFornec");
}

} // namespace quendor
