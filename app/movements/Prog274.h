#pragma once

// TForm274, "Exclusão de Saídas": finds every live issue (by number or by cost centre), items entered
// by themselves and kit items alike, and deletes the chosen one through TContrT19_SAID, which gives
// every stored quantity back in one transaction. UI thread only.

#include "app/core/Prog944.h"
#include "app/movements/issue_search.h"

namespace quendor {

class TForm274 : public TForm944 {
  Q_OBJECT
public:
  explicit TForm274(QWidget* parent = nullptr);

  TIssueSearch Search;

  void FormActivate() override { ActivateList(); }
  void BotaoFiltrarClick() override { Search.Filter(); }
  void RadioGroup1Click() { Search.Click(); }
  void DBGrid1DblClick() override { BotaoExcluiClick(); }
  // Confirms and deletes the current issue; the controller's message either way.
  void BotaoExcluiClick() override;
};

} // namespace quendor
