#pragma once

// TForm154, "Exclusão de Fornecedores": the list of live suppliers whose name contains the filter, and
// the confirmed soft delete of the chosen one through TContrT08_FORN, refused while a live order or
// receipt names it. The outcome, a refusal too, is shown as information. UI thread only.

#include "app/core/Prog944.h"

namespace quendor {

class TForm154 : public TForm944 {
  Q_OBJECT
public:
  explicit TForm154(QWidget* parent = nullptr);

  // A list already shown is searched again; otherwise the filter takes the focus.
  void FormActivate() override;
  void BotaoFiltrarClick() override;
  void DBGrid1DblClick() override { BotaoExcluiClick(); }
  // Asks, then deletes the current supplier and searches again.
  void BotaoExcluiClick() override;
};

} // namespace quendor
