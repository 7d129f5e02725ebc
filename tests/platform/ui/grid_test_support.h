#pragma once

// Reading a data grid as the user sees it, and clicking its column titles.

#include "platform/ui/db_grid.h"

#include <QHeaderView>
#include <QStringList>
#include <QTest>

namespace platform::testing {

inline QString Cell(TDBGrid& grid, int row, int column) {
  return grid.Model()->index(row, column).data().toString();
}

inline QStringList Row(TDBGrid& grid, int row) {
  QStringList texts;
  for (int column = 0; column < grid.Model()->columnCount(); ++column)
    texts << Cell(grid, row, column);
  return texts;
}

inline QStringList Column(TDBGrid& grid, int column) {
  QStringList texts;
  for (int row = 0; row < grid.Model()->rowCount(); ++row)
    texts << Cell(grid, row, column);
  return texts;
}

// The one selected row, or -1.
inline int SelectedRow(TDBGrid& grid) {
  const QModelIndexList rows = grid.selectionModel()->selectedRows();
  return rows.size() == 1 ? rows.first().row() : -1;
}

// A click on the title of a column (above the header's total boxes).
inline void ClickTitle(TDBGrid& grid, int section) {
  QHeaderView* header = grid.horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(section) + 5, header->height() / 4));
}

} // namespace platform::testing
