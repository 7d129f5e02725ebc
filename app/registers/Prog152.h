#pragma once

// TForm152, "Alteração de Fornecedores": the list of live suppliers (deactivated ones included) whose
// name contains the filter, and the edit tab in which one is changed and saved through TContrT08_FORN,
// with the duplicate-name question of the inclusion. After a save the list comes back on the changed
// supplier. UI thread only.

#include "app/core/Prog942.h"
#include "app/registers/supplier_fields.h"

namespace quendor {

class TForm152 : public TForm942 {
  Q_OBJECT
public:
  explicit TForm152(QWidget* parent = nullptr);

  TSupplierFields Fields;

  // Back to the list; a list already shown is searched again, else the filter takes the focus.
  void FormActivate() override;
  void BotaoFiltrarClick() override;
  void DBGrid1DblClick() override { BotaoAlteraClick(); }
  // The current supplier into the edit tab (only while the list shows).
  void BotaoAlteraClick() override;
  // Validates, asks about a duplicate name, saves, and returns to the list on the supplier.
  void BotaoOKClick() override;
  // Back to the refreshed list, on the supplier being edited (else the first one).
  void BotaoCancelaClick() override;
};

} // namespace quendor
