#pragma once

// TForm292, "Alteração de Saídas - Por Kit": finds the live issues that hold a kit item (by number or
// by cost centre) and changes one of them on the page "Alteração": its header, and its kits, rebuilt
// from the stored rows (one line per kit number, name and count) and added or removed as on the kit
// issue tab (kit_block.h). Stored rows keep their values: a kit loaded back is not exploded again. OK
// saves the change through TContrT19_SAID, which gives the stored quantities back and posts the new
// ones in one transaction, and refuses an issue changed or deleted by someone else since it was opened;
// then the kit issue note TForm372 opens and the list comes back with the issue current. UI thread
// only.

#include "app/movements/issue_change_tab.h"
#include "app/movements/issue_search.h"
#include "app/movements/kit_alteration_form.h"

namespace quendor {

class TForm292 : public TIssueChangeTab<TKitAlterationForm> {
  Q_OBJECT
public:
  explicit TForm292(QWidget* parent = nullptr);

  TIssueSearch Search;

  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { Search.Click(); }
  // Opens the current issue on the edit page: its kits, its rows, its header; focus to the date.
  void BotaoAlteraClick() override;
};

} // namespace quendor
