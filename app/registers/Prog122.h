#pragma once

// TForm122, "Alteração de Materiais": the list of live materials (deactivated ones included) by one of
// six keys, and the edit tab in which one is changed and saved through TContrT04_MATE, with the
// duplicate-name question and the picture step of the inclusion. After a save the list comes back on
// the changed material. UI thread only.

#include "app/core/Prog942.h"
#include "app/registers/material_fields.h"
#include "app/registers/material_list.h"

namespace quendor {

class TForm122 : public TForm942 {
  Q_OBJECT
public:
  explicit TForm122(QWidget* parent = nullptr);

  TMaterialFields Fields;
  TMaterialList List;

  // Back to the list; the groups (all live ones) and the settings' decimals, then a list already
  // shown is searched again, else the filter takes the focus.
  void FormActivate() override;
  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { List.Click(); }
  void DBGrid1DblClick() override { BotaoAlteraClick(); }
  // The current material into the edit tab (only while the list shows).
  void BotaoAlteraClick() override;
  // Validates, asks about a duplicate name, saves, and returns to the list on the material.
  void BotaoOKClick() override;
  // Back to the refreshed list, on the material being edited (else the first one).
  void BotaoCancelaClick() override;

protected:
  TForm122(QWidget* parent, const TMaterialFields::TOptions& options);
};

} // namespace quendor
