/*
 * Presents a dataset as a Qt table, reading rows in blocks when a view asks for them and keeping
 * their texts in FCache. A data link brings in the dataset's notifications: a changed layout or
 * row count resets the model, changed values drop cached rows, and scrolling reports the new
 * current row. FReading holds the model's handlers off while it reads records itself, and FMoving
 * mutes the current-row signal while it moves the dataset. Model rows count from 0, the dataset's
 * record numbers from 1.
 */
#include "platform/ui/dataset_model.h"

#include "platform/ui/dataset_reader.h"

namespace platform {
namespace {

// One cache miss reads up to this many rows, so the rows painted just below are usually found in
// the cache.
constexpr int kFetchBlock = 64;
// Tested before a block is read, so the cache can reach 4096 + 64 = 4160 rows.
constexpr size_t kCacheLimit = 4096;

// Decides the default alignment: columns of these types go to the right unless the caller asked
// otherwise.
bool IsNumeric(TFieldType type) {
  switch (type) {
  case TFieldType::ftSmallint:
  case TFieldType::ftInteger:
  case TFieldType::ftWord:
  case TFieldType::ftFloat:
  case TFieldType::ftCurrency:
  case TFieldType::ftBCD:
  case TFieldType::ftAutoInc:
  case TFieldType::ftLargeint:
  case TFieldType::ftFMTBcd:
    return true;
  default:
    return false;
  }
}

// A check box cell keeps its state in the row cache as a text of its own: "1" checked, empty not.
QString CheckText(bool checked) {
  return checked ? QStringLiteral("1") : QString();
}

} // namespace

// Passes the dataset's notifications to the model. While the dataset is being walked they are
// dropped, since each step of the walk could otherwise trigger a refresh; ActiveChanged is the
// exception, because opening or closing changes whether there are rows at all.
class TDataSetModel::TLink : public TDataLink {
public:
  explicit TLink(TDataSetModel& model) : FModel(model) {}

protected:
  void ActiveChanged() override { FModel.Rebuild(); }
  void LayoutChanged() override {
    if (!IsWalking(DataSet()))
      FModel.Rebuild();
  }
  void DataSetChanged() override {
    if (!IsWalking(DataSet()))
      FModel.RowsChanged();
  }
  void DataSetScrolled(int) override {
    if (!IsWalking(DataSet()))
      FModel.CurrentRecordChanged();
  }
  void RecordChanged(TField*) override {
    if (!IsWalking(DataSet()))
      FModel.RowsChanged();
  }
  void EditingChanged() override {
    if (!IsWalking(DataSet()))
      FModel.RowsChanged();
  }

private:
  TDataSetModel& FModel;
};

TDataSetModel::TDataSetModel(QObject* parent)
    : QAbstractTableModel(parent), FLink(std::make_unique<TLink>(*this)) {
}

TDataSetModel::~TDataSetModel() = default;

void TDataSetModel::SetDataSource(TDataSource* source) {
  FLink->SetDataSource(source);
  Rebuild();
}

TDataSource* TDataSetModel::DataSource() const {
  return FLink->DataSource();
}

TDataSet* TDataSetModel::DataSet() const {
  return FLink->DataSet();
}

void TDataSetModel::SetColumns(std::vector<TGridColumn> columns) {
  FRequested = std::move(columns);
  Rebuild();
}

// Columns asked for are kept even when the dataset is closed or lacks the field, so the headings
// stay in place. With none asked for, the visible fields of an open dataset are used, and a closed
// one gives no columns.
std::vector<TDataSetModel::TColumn> TDataSetModel::ResolvedColumns() const {
  std::vector<TColumn> columns;
  TDataSet* dataSet = DataSet();
  auto add = [&](const std::string& name, const QString& title, Qt::Alignment alignment, bool checkBox) {
    TField* field =
        dataSet != nullptr && FLink->Active() && dataSet->Active() ? dataSet->FindField(name) : nullptr;
    TColumn column{name, title, alignment, checkBox};
    // An empty title falls back to the field's display label, or to the bare name when there is no
    // field.
    if (column.Title.isEmpty())
      column.Title = QString::fromStdString(field != nullptr ? field->DisplayLabel() : name);
    if (!column.Alignment)
      column.Alignment = (field != nullptr && IsNumeric(field->DataType()) ? Qt::AlignRight : Qt::AlignLeft) |
                         Qt::AlignVCenter;
    columns.push_back(std::move(column));
  };
  if (!FRequested.empty()) {
    for (const TGridColumn& c : FRequested)
      add(c.FieldName, c.Title, c.Alignment, c.CheckBox);
  } else if (dataSet != nullptr && FLink->Active() && dataSet->Active()) {
    for (int i = 0; i < dataSet->Fields().Count(); ++i)
      if (dataSet->Fields()[i].Visible())
        add(dataSet->Fields()[i].FieldName(), QString(), {}, false);
  }
  return columns;
}

void TDataSetModel::Rebuild() {
  // A reset in the middle of a read would clear the cache and replace the columns that FetchRows
  // is using.
  if (FReading)
    return;
  // Columns and row count must change between the begin and end calls, so that views discard the
  // indexes they hold. The two signals follow the end, when receivers can already use the new row
  // numbers.
  beginResetModel();
  FCache.clear();
  FColumns = ResolvedColumns();
  TDataSet* dataSet = DataSet();
  FRowCount = dataSet != nullptr && FLink->Active() && dataSet->Active() ? dataSet->RecordCount() : 0;
  endResetModel();
  emit ContentChanged();
  emit CurrentRowChanged(CurrentRow());
}

void TDataSetModel::RowsChanged() {
  if (FReading)
    return;
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr || !FLink->Active() || !dataSet->Active()) {
    Rebuild();
    return;
  }
  if (dataSet->State() != TDataSetState::dsBrowse) {
    // A record is being edited or inserted: only its own row changes until it is posted.
    const int row = CurrentRow();
    // The row is -1 when the record has no place in the model; the erase then finds nothing and no
    // change is announced.
    FCache.erase(row);
    if (row >= 0 && row < FRowCount)
      emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return;
  }
  const int rows = dataSet->RecordCount();
  // A new count does not tell which rows came or went, so the whole model is reset. With an equal
  // count dataChanged is enough, and views keep their selection and scroll position.
  if (rows != FRowCount) {
    Rebuild();
    return;
  }
  FCache.clear();
  if (FRowCount > 0)
    emit dataChanged(index(0, 0), index(FRowCount - 1, columnCount() - 1));
  emit ContentChanged();
  emit CurrentRowChanged(CurrentRow());
}

void TDataSetModel::CurrentRecordChanged() {
  // A move made by SetCurrentRow is not reported back to the caller that asked for it.
  if (FReading || FMoving)
    return;
  emit CurrentRowChanged(CurrentRow());
}

int TDataSetModel::CurrentRow() const {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr || !FLink->Active() || !dataSet->Active() || dataSet->IsEmpty())
    return -1;
  const int recNo = dataSet->RecNo();
  // Record 5 is row 4. A record number beyond the count the model last took gives -1 rather than a
  // row the views do not know.
  return recNo >= 1 && recNo <= FRowCount ? recNo - 1 : -1;
}

void TDataSetModel::SetCurrentRow(int row) {
  TDataSet* dataSet = DataSet();
  // A request is dropped when the dataset cannot be walked, as during an edit, or when it is
  // already on that row.
  if (row < 0 || row >= FRowCount || !CanWalk(dataSet) || row == CurrentRow())
    return;
  FMoving = true;
  try {
    dataSet->SetRecNo(row + 1);
  } catch (...) {
    // Cleared on the failing path too; left set, it would silence later scrolling for good.
    FMoving = false;
    throw;
  }
  FMoving = false;
}

void TDataSetModel::FetchRows(int first) const {
  TDataSet* dataSet = DataSet();
  // The cache is emptied as a whole, and before the read, so the block about to be fetched
  // survives.
  if (FCache.size() > kCacheLimit)
    FCache.clear();
  std::vector<TField*> fields;
  for (const TColumn& column : FColumns)
    fields.push_back(dataSet->FindField(column.FieldName));
  // Rows other than the current one stay out of the cache here, so they show empty cells unless
  // they were read before the edit.
  if (!CanWalk(dataSet)) {
    // Editing: only the current record can be read, with its pending values.
    if (CurrentRow() == first) {
      std::vector<QString> texts;
      for (size_t i = 0; i < fields.size(); ++i)
        texts.push_back(fields[i] == nullptr   ? QString()
                        : FColumns[i].CheckBox ? CheckText(!fields[i]->IsNull() && fields[i]->AsBoolean())
                                               : QString::fromStdString(fields[i]->DisplayText()));
      FCache[first] = std::move(texts);
    }
    return;
  }
  FReading = true;
  try {
    int row = first;
    // Row 100 starts at record 101 and fills rows 100 to 163, or fewer when the records end
    // sooner; the callback returns false to stop.
    VisitRecords(*dataSet, first + 1, [&](const TRowAccess& access) {
      std::vector<QString> texts;
      texts.reserve(fields.size());
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == nullptr)
          texts.emplace_back();
        else if (FColumns[i].CheckBox) {
          const TVariant value = access.Value(*fields[i]);
          texts.push_back(CheckText(!value.IsClear() && value.AsBoolean()));
        } else
          texts.push_back(QString::fromStdString(access.DisplayText(*fields[i])));
      }
      FCache[row] = std::move(texts);
      return ++row < first + kFetchBlock;
    });
  } catch (...) {
    // Left set, the flag would make Rebuild and RowsChanged return at once from then on.
    FReading = false;
    throw;
  }
  FReading = false;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and the cells of a table have no children.
  return parent.isValid() ? 0 : FRowCount;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= FRowCount || index.column() >= columnCount())
    return QVariant();
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(FColumns[index.column()].Alignment);
  const bool checkBox = FColumns[index.column()].CheckBox;
  // A check box column answers for its check state and gives no text; other columns answer for
  // their text alone.
  if (role != (checkBox ? Qt::CheckStateRole : Qt::DisplayRole))
    return QVariant();
  auto found = FCache.find(index.row());
  if (found == FCache.end()) {
    try {
      FetchRows(index.row());
    } catch (const std::exception&) {
      return QVariant(); // a failing read shows an empty cell, never an exception in the event loop
    }
    found = FCache.find(index.row());
    // A read can succeed without supplying this row, for instance while another record is being
    // edited.
    if (found == FCache.end())
      return QVariant();
  }
  const QString& text = found->second[index.column()];
  if (checkBox)
    return text.isEmpty() ? Qt::Unchecked : Qt::Checked;
  return text;
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Row headings are left to Qt, which numbers them from 1.
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
    return QAbstractTableModel::headerData(section, orientation, role);
  if (role == Qt::DisplayRole)
    return FColumns[section].Title;
  return QVariant();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  // Cells are neither editable nor user-checkable, so a click on a check box does not change the
  // data.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

std::string TDataSetModel::FieldNameAt(int column) const {
  // Takes the -1 that ColumnOf returns for an unknown field and answers with an empty name.
  return column >= 0 && column < columnCount() ? FColumns[column].FieldName : std::string();
}

int TDataSetModel::ColumnOf(const std::string& fieldName) const {
  // The comparison is case-sensitive, and the first of several columns on the same field is
  // returned.
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (FColumns[i].FieldName == fieldName)
      return static_cast<int>(i);
  return -1;
}

} // namespace platform
