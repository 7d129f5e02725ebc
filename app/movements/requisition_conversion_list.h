#pragma once

// TRequisitionConversionList: the tabs that convert a requisition into an issue (TForm265) and undo a
// conversion (TForm267), on the exclusion template. The documents the tab offers are searched by number
// or employee (TRequisitionSearch); the items of the current row are shown in the read-only DBGrid2 over
// MemTable1 (hidden while the row has none), with the column total of their values. The action button
// (BotaoExclui, a double click, Del in the grid) runs the descendant's BotaoExcluiClick, which acts
// through its own TContrT19_SAID on the stored document. UI thread only.

#include "app/core/Prog944.h"
#include "app/movements/requisition_search.h"
#include "platform/data/data_source.h"
#include "platform/data/mem_table.h"
#include "platform/ui/db_grid.h"

#include <functional>

namespace quendor {

// The lines of the item statement that differ between the two tabs.
struct TRequisitionItemLines {
  const char* Columns;
  const char* MoreColumns;
  const char* NumberLine;
};

class TRequisitionConversionList : public TForm944 {
  Q_OBJECT
public:
  ~TRequisitionConversionList() override;

  // The most rows the item list holds.
  static constexpr int kItemRowLimit = 9999;
  // The limit in force: kItemRowLimit; tests lower it so a refusal needs no ten thousand rows.
  int MaxItems = kItemRowLimit;

  TRequisitionSearch Search;
  platform::TDBGrid* DBGrid2;
  platform::TMemTable MemTable1;
  platform::TDataSource DataSource2;

  // A list already shown is searched again; otherwise the filter takes the focus.
  void FormActivate() override;
  // Hides both grids and searches.
  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { Search.Click(); }
  void DBGrid1DblClick() override { BotaoExcluiClick(); }
  // The items of the current result row into MemTable1 (at most MaxItems), with the settings'
  // decimals; DBGrid2 shows when there are any. A failed read is shown as a query failure.
  void ClientDS1AfterScroll();
  // Whether the current document holds more items than MemTable1 does.
  bool ItemsCutShort() const { return ItemsCutShort_; }

protected:
  // `kind`: the documents offered; `itemLines`: the item statement's own lines; `hint`: the action
  // button's.
  TRequisitionConversionList(QWidget* parent, const TRequisitionSearchKind& kind,
                             const TRequisitionItemLines& itemLines, const QString& hint);

  // What the action button does first: nothing while the grid is hidden; a list standing past its last
  // row is moved back onto it; with no current row `noRow` is shown and frFiltro focused; then
  // `question` is asked, whose No sends the focus back to the grid. On Yes `act` runs with the current
  // document's number, and frFiltro takes the focus afterwards.
  void ActOnCurrentRow(const QString& noRow, const QString& question,
                       const std::function<void(int number)>& act);

private:
  const TRequisitionItemLines& ItemLines_;
  bool ItemsCutShort_ = false;
};

} // namespace quendor
