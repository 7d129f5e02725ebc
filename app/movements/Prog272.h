#pragma once

// TForm272, "Alteração de Saídas": finds the live issues that hold an item entered by itself (by number
// or by cost centre) and changes one of them on the page "Alteração": its header and its items, added
// by material number and removed as on the issue entry tab. OK saves the change through
// TContrT19_SAID, which gives the stored quantities back and posts the new ones in one transaction, and
// refuses an issue changed or deleted by someone else since it was opened; then the note opens
// and the list comes back with the issue current. UI thread only.

#include "app/movements/alteration_form_base.h"
#include "app/movements/issue_change_tab.h"
#include "app/movements/issue_search.h"

namespace quendor {

class TForm272 : public TIssueChangeTab<TAlterationFormBase> {
  Q_OBJECT
public:
  explicit TForm272(QWidget* parent = nullptr);

  TIssueSearch Search;

  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { Search.Click(); }
  // Opens the current issue on the edit page: its items, its header; focus to the date.
  void BotaoAlteraClick() override;

protected:
  bool CheckItemStock() override;
  bool ValidateItem(int material) override;
};

} // namespace quendor
