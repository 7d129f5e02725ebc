#pragma once

// A table model over a dataset, read through a data link: rows are the dataset's records in its
// current order, columns its fields (or the columns given). Nothing is copied out beyond a small cache
// of the rows on screen, dropped at every change the link reports, so edits, sorts, appends and
// deletes show at once. The model also keeps the view's current row and the dataset's current record in
// step. Read-only. UI thread only.

#include "platform/data/data_source.h"

#include <QAbstractTableModel>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

struct TGridColumn {
  std::string FieldName;
  QString Title;             // empty: the field's display label
  Qt::Alignment Alignment{}; // empty: right for numbers, left for the rest
  bool CheckBox = false;     // a Boolean field shown as a check box (checked when True) without text
};

class TDataSetModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TDataSetModel(QObject* parent = nullptr);
  ~TDataSetModel() override;

  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const;
  TDataSet* DataSet() const;
  // Empty: every visible field of the dataset.
  void SetColumns(std::vector<TGridColumn> columns);
  std::string FieldNameAt(int column) const;
  int ColumnOf(const std::string& fieldName) const;
  // The row of the dataset's current record, or -1.
  int CurrentRow() const;
  // Makes the record of `row` the dataset's current one.
  void SetCurrentRow(int row);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
  // The dataset moved to another record (its row, or -1).
  void CurrentRowChanged(int row);
  // Rows or values changed (after the model has been refreshed).
  void ContentChanged();

private:
  class TLink;
  friend class TLink;
  struct TColumn {
    std::string FieldName;
    QString Title;
    Qt::Alignment Alignment;
    bool CheckBox = false;
  };

  void Rebuild();
  void RowsChanged();
  void CurrentRecordChanged();
  void FetchRows(int first) const;
  std::vector<TColumn> ResolvedColumns() const;

  std::unique_ptr<TLink> FLink;
  std::vector<TGridColumn> FRequested;
  std::vector<TColumn> FColumns;
  int FRowCount = 0;
  mutable std::unordered_map<int, std::vector<QString>> FCache;
  mutable bool FReading = false;
  bool FMoving = false;
};

} // namespace platform
