#pragma once

// TForm120, "Inclusão de Materiais": the tab through which new materials are registered. The inputs
// (TMaterialFields) sit in the template's GroupBox1; OK validates, asks about a duplicate name and
// saves through TContrT04_MATE, leaving the form empty for the next material. A picture chosen or
// typed is copied into the data folder's Fotos/ and shown; one that cannot be shown is hidden. UI thread
// only.

#include "app/core/Prog940.h"
#include "app/registers/material_fields.h"

namespace quendor {

class TForm120 : public TForm940 {
  Q_OBJECT
public:
  explicit TForm120(QWidget* parent = nullptr);

  TMaterialFields Fields;

  // The picture dialog's folder, the settings' decimals and the list of active groups.
  void FormActivate() override;
  void BotaoOKClick() override;
  // Every input emptied, no group, no picture; focus to the name.
  void BotaoCancelaClick() override;
};

} // namespace quendor
