#pragma once

// TForm604, "Exclusão de Empréstimos": every live loan found by its number or its employee's name, and
// the confirmed deletion of the chosen one through TContrT21_EMPR, which gives back its items still
// out. The outcome, a failure too, is shown as information. UI thread only.

#include "app/core/Prog944.h"
#include "app/movements/loan_search.h"

namespace quendor {

class TForm604 : public TForm944 {
  Q_OBJECT
public:
  explicit TForm604(QWidget* parent = nullptr);

  TLoanSearch Search;

  // A list already shown is searched again; otherwise the filter takes the focus.
  void FormActivate() override { ActivateList(); }
  void BotaoFiltrarClick() override { Search.Filter(); }
  void RadioGroup1Click() { Search.Click(); }
  void DBGrid1DblClick() override { BotaoExcluiClick(); }
  // Asks, then deletes the current loan and searches again.
  void BotaoExcluiClick() override;
};

} // namespace quendor
