#pragma once

// TForm150, "Inclusão de Fornecedores": the tab through which new suppliers are registered. The inputs
// (TSupplierFields, two pages) sit in the template's GroupBox1; OK validates, asks about a duplicate
// name and saves through TContrT08_FORN, leaving the form empty for the next supplier. UI thread only.

#include "app/core/Prog940.h"
#include "app/registers/supplier_fields.h"

namespace quendor {

class TForm150 : public TForm940 {
  Q_OBJECT
public:
  explicit TForm150(QWidget* parent = nullptr);

  TSupplierFields Fields;

  void BotaoOKClick() override;
  // Every input emptied, no state, page "Principal" shown; focus to the name.
  void BotaoCancelaClick() override;
};

} // namespace quendor
