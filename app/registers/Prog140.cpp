/*
 * Adds an item list to the simple register's inclusion form, so that a kit's name and items are
 * entered together. Both go to one save call, and success empties them through Cancel's handler.
 */
#include "app/registers/Prog140.h"

#include "app/core/form_registry.h"
#include "app/core/template_support.h"
#include "app/registers/kit_form_save.h"
#include "app/registers/kit_register.h"

namespace quendor {

QUENDOR_REGISTER_FORM("CAD_Kit_Inc", Tab, TForm140);

TForm140::TForm140(QWidget* parent)
    : TSimpleInclusionForm(KitsRegister(), parent), Items(this, GroupBox1, frNome) {
  setObjectName("Form140");
  setWindowTitle("Inclusão de Kit´s de Materiais");
  // The kit's items take the height the tab leaves.
  LetInputGroupFillHeight(GroupBox1);
  BotaoCancelaClick();
}

void TForm140::BotaoOKClick() {
  // Number 0 stands for a kit not yet stored; on false both name and items stay.
  if (ValidateAndSaveKit(this, {.Number = 0, .Name = frNome->text(), .Deactivated = false}, Items.MemTable1,
                         frNome))
    BotaoCancelaClick();
}

void TForm140::BotaoCancelaClick() {
  Items.Clear();
  TSimpleInclusionForm::BotaoCancelaClick();
}

} // namespace quendor
