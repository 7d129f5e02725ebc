/*
 * Extends the simple register's alteration form with the kit's items. Opening a kit lets the base
 * fill the header, then reads the items from the database into an in-memory table. OK passes
 * header and table to one save call, and success returns to the list by the inherited Cancel.
 */
#include "app/registers/Prog142.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/scratch_query.h"
#include "app/core/template_support.h"
#include "app/registers/kit_form_save.h"
#include "app/registers/kit_register.h"

namespace quendor {

QUENDOR_REGISTER_FORM("CAD_Kit_Alt", Tab, TForm142);

TForm142::TForm142(QWidget* parent)
    : TSimpleAlterationForm(KitsRegister(), parent), Items(this, GroupBox1, frNome) {
  setObjectName("Form142");
  setWindowTitle("Alteração de Kit´s de Materiais");
  // The kit's items take the height the tab leaves.
  LetInputGroupFillHeight(GroupBox1);
  frDesativado->setFocusPolicy(Qt::ClickFocus);
}

void TForm142::BotaoAlteraClick() {
  // Without this test the item query below would run even when no list is showing.
  if (DBGrid1->isHidden())
    return;
  TSimpleAlterationForm::BotaoAlteraClick();
  qorvan::TQORVANQuery& query = DM().Query1();
  // The MEM_ aliases name the columns for the in-memory item table that Load fills. The join to
  // T04_MATE supplies the material's name.
  FillQuery(query,
            {"Select T12_NumMaterial  as MEM_NumMaterial, ", "       T12_Qtd          as MEM_Qtd        , ",
             "       T04_NomeMaterial as MEM_Material     ", "From   T12_KIT2, T04_MATE", "Where ",
             "T12_NumMaterial = T04_NumMaterial and ", "T12_NumKit      = :P0    ",
             "Order by T04_NomeMaterial"});
  Param(query, 0).SetAsInteger(ClientDS1.FieldByName("T11_NumKit").AsInteger());
  query.Open();
  Items.Load(query);
  frNome->setFocus();
}

void TForm142::BotaoOKClick() {
  // The number comes from the edit page, not from the list's current row.
  if (ValidateAndSaveKit(this,
                         {.Number = frNumero->text().toInt(),
                          .Name = frNome->text(),
                          .Deactivated = frDesativado->isChecked()},
                         Items.MemTable1, frNome))
    BotaoCancelaClick();
}

} // namespace quendor
