#pragma once

// TDocumentConversionList: the tabs that convert a stored document into another kind or undo that
// (orders into receipts, requisitions into issues), on the exclusion template. The family's search
// (Filter) fills the result grid; the items of the current row are shown, for display, in the
// read-only DBGrid2 over MemTable1 (hidden while the row has none) with the column total of their
// values, read by the family's item statement. The action button (BotaoExclui, a double click, Del in
// the grid) runs the descendant's BotaoExcluiClick, which starts with ActOnCurrentRow. UI thread only.

#include "app/core/Prog944.h"
#include "platform/data/data_source.h"
#include "platform/data/mem_table.h"
#include "platform/ui/db_grid.h"

#include <functional>
#include <string>
#include <vector>

namespace quendor {

// The item list of a family: the statement (its one parameter :p00 is the document's number), DBGrid2's
// columns, and the fields that take the settings' quantity and value formats.
struct TConversionItems {
  std::vector<std::string> Statement;
  std::vector<platform::TGridColumn> Columns;
  const char* QtdField;
  const char* ValorField;
  const char* TotalField;
};

class TDocumentConversionList : public TForm944 {
  Q_OBJECT
public:
  ~TDocumentConversionList() override;

  // The most rows the item list holds.
  static constexpr int kItemRowLimit = 9999;
  // The limit in force: kItemRowLimit; tests lower it so a longer document needs no ten thousand rows.
  int MaxItems = kItemRowLimit;

  platform::TDBGrid* DBGrid2;
  platform::TMemTable MemTable1;
  platform::TDataSource DataSource2;

  // A list already shown is searched again; otherwise the filter takes the focus.
  void FormActivate() override;
  // Hides both grids and searches (Filter).
  void BotaoFiltrarClick() override;
  void DBGrid1DblClick() override { BotaoExcluiClick(); }
  // The items of the current result row into MemTable1 (at most MaxItems), with the settings' decimals;
  // DBGrid2 shows when there are any. A failed read is shown as a query failure.
  void ClientDS1AfterScroll();
  // Whether the current document holds more items than MemTable1 does.
  bool ItemsCutShort() const { return ItemsCutShort_; }

protected:
  // `keyField`: the result's number column; `items`: the item list (must outlive the form); `caption`
  // and `hint`: the action button's (an empty caption keeps the template's).
  TDocumentConversionList(QWidget* parent, const char* keyField, const TConversionItems& items,
                          const QString& caption, const QString& hint);

  // The family's search: hides DBGrid1 and reloads ClientDS1 through LoadClientDS.
  virtual void Filter() = 0;

  // What the action button does first: nothing while the grid is hidden; a list standing past its last
  // row is moved back onto it; with no current row `noRow` is shown and frFiltro focused; then
  // `question` is asked, whose No sends the focus back to the grid. On Yes `act` runs with the current
  // document's number, and frFiltro takes the focus afterwards.
  void ActOnCurrentRow(const QString& noRow, const QString& question,
                       const std::function<void(int number)>& act);

private:
  const char* KeyField_;
  const TConversionItems& Items_;
  bool ItemsCutShort_ = false;
};

} // namespace quendor
