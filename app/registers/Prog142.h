#pragma once

// TForm142, "Alteração de Kit´s de Materiais": the list of live kits (deactivated ones included) and
// the page on which one kit's name, deactivation and items are changed and saved together through
// TContrT11_KITS; its stored items are replaced by the list as it stands. UI thread only.

#include "app/registers/kit_items.h"
#include "app/registers/simple_register_forms.h"

namespace quendor {

class TForm142 : public TSimpleAlterationForm {
  Q_OBJECT
public:
  explicit TForm142(QWidget* parent = nullptr);

  TKitItems Items;

  // The current kit into the edit page with its items, in material name order (only while the list
  // shows). Items whose material was deactivated or deleted since are listed too. Engine failures of
  // the item load reach the caller.
  void BotaoAlteraClick() override;
  // Validates the name, then saves header and items and returns to the list on the kit; a refused or
  // failed save keeps the page as it is.
  void BotaoOKClick() override;
};

} // namespace quendor
