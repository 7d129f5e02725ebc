#pragma once

// TOrderConversionList: the tabs that convert a purchase order into a goods receipt (TForm215) and undo
// a conversion (TForm217), on the exclusion template. The documents the tab offers are searched by
// number or supplier (TReceiptSearch); the items of the current row are shown, for display only, in the
// read-only DBGrid2 over MemTable1 (hidden while the row has none), with the column total of their
// values. The action button (BotaoExclui, a double click, Del in the grid) runs the descendant's
// BotaoExcluiClick, which acts through its own TContrT17_ENTR on the stored document. UI thread only.

#include "app/core/Prog944.h"
#include "app/movements/receipt_search.h"
#include "platform/data/data_source.h"
#include "platform/data/mem_table.h"
#include "platform/ui/db_grid.h"

#include <functional>

namespace quendor {

class TOrderConversionList : public TForm944 {
  Q_OBJECT
public:
  ~TOrderConversionList() override;

  TReceiptSearch Search;
  platform::TDBGrid* DBGrid2;
  platform::TMemTable MemTable1;
  platform::TDataSource DataSource2;

  // A list already shown is searched again; otherwise the filter takes the focus.
  void FormActivate() override;
  // Hides both grids and searches.
  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { Search.Click(); }
  void DBGrid1DblClick() override { BotaoExcluiClick(); }
  // The items of the current result row into MemTable1 (at most 9,999), with the settings' decimals;
  // DBGrid2 shows when there are any. A failed read is shown as a query failure.
  void ClientDS1AfterScroll();

protected:
  // `kind`: the documents offered; `itemLine`: the item query's selection of the document; `caption`
  // and `hint`: the action button's.
  TOrderConversionList(QWidget* parent, const TReceiptSearchKind& kind, const char* itemLine,
                       const QString& caption, const QString& hint);

  // What the action button does first: nothing while the grid is hidden; a list standing past its last
  // row is moved back onto it; with no current row `noRow` is shown and frFiltro focused; then
  // `question` is asked, whose No sends the focus back to the grid. On Yes `act` runs with the current
  // document's number, and frFiltro takes the focus afterwards.
  void ActOnCurrentRow(const QString& noRow, const QString& question,
                       const std::function<void(int number)>& act);

private:
  const char* ItemLine_;
};

} // namespace quendor
