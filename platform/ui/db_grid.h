#pragma once

// The read-only data grid: shows a dataset through TDataSetModel with whole-row selection, keeps the
// selected row and the dataset's current record in step, reports clicks on column titles, and can show
// in a column's header a total box with the sum of that column over the whole dataset (null counts as
// 0), kept current through appends, edits and deletes. Ctrl+Del never deletes. Its columns fit its
// width: text columns share the room left over, or give up room when the grid is narrow, and a date
// column always shows a whole date. UI thread only.

#include "platform/ui/dataset_model.h"
#include "platform/ui/title_sort.h"

#include <QHeaderView>
#include <QTableView>
#include <set>

namespace platform {

class TDBGrid : public QTableView {
  Q_OBJECT
public:
  TDBGrid(QWidget* parent, const QString& name);

  void SetDataSource(TDataSource* source) { FModel->SetDataSource(source); }
  void SetColumns(std::vector<TGridColumn> columns) { FModel->SetColumns(std::move(columns)); }
  TDataSetModel* Model() const { return FModel; }

  // Shows a total box in the header of the column of `fieldName`; `format` is the number format of the
  // sum (empty: the field's display format, else ",0.00").
  void SetTotalColumn(const std::string& fieldName, const std::string& format = std::string());
  // The text of the column's total box (empty when it has none).
  QString TotalText(const std::string& fieldName) const;

  // Title clicks sort the rows (title_sort.h): by the client dataset's indexes, or with the alternating
  // direction of the look-up dialogs on an in-memory table. Other datasets do not sort.
  void EnableTitleSort();

  // A click on any cell of a row makes its record current and toggles the Boolean field `fieldName` of
  // that record (Edit, the other value, Post; null counts as False); the field's column is best shown as
  // a check box (TGridColumn::CheckBox). A dataset that refuses the edit is left as it was.
  void SetClickToggles(const std::string& fieldName);

signals:
  void TitleClick(const std::string& fieldName);
  // Every key pressed in the grid, before the grid acts on it (forms bind Enter and Del to their
  // buttons). Ctrl+Del is then swallowed, and Enter goes no further than the grid.
  void KeyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void UpdateTotals();
  void SizeColumns();
  void SelectCurrentRow(int row);
  void OnViewRowChanged(const QModelIndex& current);

  TDataSetModel* FModel;
  std::map<std::string, std::string> FTotalFormats;
  std::map<std::string, QString> FTotals;
  bool FSyncing = false;
  TAlternatingSort FAlternatingSort;
  bool FTitleSort = false;
  std::string FClickToggles;
};

} // namespace platform
