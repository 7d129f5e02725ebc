#pragma once

// TForm140, "Inclusão de Kit´s de Materiais": a new kit's name and its items, edited in memory and
// saved together through TContrT11_KITS; after a save the form is empty for the next kit. UI thread
// only.

#include "app/registers/kit_items.h"
#include "app/registers/simple_register_forms.h"

namespace quendor {

class TForm140 : public TSimpleInclusionForm {
  Q_OBJECT
public:
  explicit TForm140(QWidget* parent = nullptr);

  TKitItems Items;

  // Validates the name, then saves name and items; a refused or failed save keeps both.
  void BotaoOKClick() override;
  // Name and items emptied, focus to the name.
  void BotaoCancelaClick() override;
};

} // namespace quendor
