#include "platform/ui/db_grid.h"

#include "platform/data/number_format.h"
#include "platform/ui/dataset_reader.h"

#include <QKeyEvent>
#include <QPainter>

namespace platform {
namespace {

// A header whose sections can carry a second line: the column's total in a sunken box.
class TTotalHeader : public QHeaderView {
public:
  TTotalHeader(QWidget* parent, const std::map<std::string, QString>& totals, const TDataSetModel& model)
      : QHeaderView(Qt::Horizontal, parent), FTotals(totals), FModel(model) {
    setSectionsClickable(true);
    setHighlightSections(false);
  }

  bool HasTotals() const { return !FTotals.empty(); }

  QSize sizeHint() const override {
    QSize size = QHeaderView::sizeHint();
    if (HasTotals())
      size.setHeight(size.height() + fontMetrics().height() + 8);
    return size;
  }

protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!HasTotals()) {
      QHeaderView::paintSection(painter, rect, logicalIndex);
      return;
    }
    const int titleHeight = rect.height() - fontMetrics().height() - 8;
    painter->save(); // the style may leave a clip on the title's rectangle
    QHeaderView::paintSection(painter, QRect(rect.left(), rect.top(), rect.width(), titleHeight),
                              logicalIndex);
    painter->restore();
    const QRect lower(rect.left(), rect.top() + titleHeight, rect.width(), rect.height() - titleHeight);
    painter->fillRect(lower, palette().button());
    const auto found = FTotals.find(FModel.FieldNameAt(logicalIndex));
    if (found == FTotals.end())
      return;
    const QRect box = lower.adjusted(2, 2, -3, -3);
    painter->fillRect(box, palette().base());
    painter->setPen(palette().dark().color());
    painter->drawRect(box);
    painter->setPen(palette().text().color());
    painter->drawText(box.adjusted(2, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, found->second);
  }

private:
  const std::map<std::string, QString>& FTotals;
  const TDataSetModel& FModel;
};

} // namespace

TDBGrid::TDBGrid(QWidget* parent, const QString& name) : QTableView(parent), FModel(new TDataSetModel(this)) {
  setObjectName(name);
  setModel(FModel);
  setHorizontalHeader(new TTotalHeader(this, FTotals, *FModel));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionsClickable(true);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    const std::string field = FModel->FieldNameAt(section);
    if (!field.empty())
      emit TitleClick(field);
  });
  connect(FModel, &TDataSetModel::ContentChanged, this, &TDBGrid::UpdateTotals);
  connect(FModel, &TDataSetModel::CurrentRowChanged, this, &TDBGrid::SelectCurrentRow);
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { OnViewRowChanged(current); });
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
    SizeColumns();
    // the selection model is reset with the model: select the dataset's record again
    SelectCurrentRow(FModel->CurrentRow());
  });
}

void TDBGrid::EnableTitleSort() {
  if (FTitleSort)
    return;
  FTitleSort = true;
  connect(this, &TDBGrid::TitleClick, this, [this](const std::string& fieldName) {
    TDataSet* dataSet = FModel->DataSet();
    if (auto* client = dynamic_cast<TClientDataSet*>(dataSet))
      SortByTitle(*client, fieldName);
    else if (auto* table = dynamic_cast<TMemTable*>(dataSet))
      FAlternatingSort.Click(*table, fieldName);
  });
}

void TDBGrid::SetClickToggles(const std::string& fieldName) {
  const bool connected = !FClickToggles.empty();
  FClickToggles = fieldName;
  if (connected || fieldName.empty())
    return;
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    TDataSet* dataSet = FModel->DataSet();
    if (FClickToggles.empty() || !index.isValid() || dataSet == nullptr || !dataSet->Active())
      return;
    try {
      FModel->SetCurrentRow(index.row());
      if (FModel->CurrentRow() != index.row())
        return;
      TField& field = dataSet->FieldByName(FClickToggles);
      const bool checked = !field.IsNull() && field.AsBoolean();
      dataSet->Edit();
      field.SetAsBoolean(!checked);
      dataSet->Post();
    } catch (const std::exception&) {
      // No exception reaches the event loop: a refused edit leaves the record unchanged.
      if (dataSet->State() != TDataSetState::dsBrowse)
        dataSet->Cancel();
    }
  });
}

namespace {

// How wide a column would like to be, and how narrow it may become when the grid lacks the room.
struct TColumnWidth {
  int Natural = 0;
  int Least = 0;
  bool Text = false; // a text column gives up room first and takes the room left over
};

bool IsDateType(TFieldType type) {
  return type == ftDate || type == ftDateTime || type == ftTimeStamp || type == ftTimeStampOffset;
}

TColumnWidth MeasureColumn(const TField* field, const QString& title, const QFontMetrics& metrics) {
  constexpr int kPadding = 12;
  constexpr int kLeastTextCharacters = 12;
  const int titleWidth = metrics.horizontalAdvance(title) + kPadding;
  TColumnWidth width;
  if (field == nullptr) {
    width.Natural = qMax(10 * metrics.averageCharWidth() + kPadding, titleWidth);
    width.Least = width.Natural;
    return width;
  }
  const TFieldType type = field->DataType();
  if (IsDateType(type) || type == ftTime) {
    // A date shows whole: dd/mm/yyyy, with the time after it when the field holds one.
    QString sample = type == ftTime ? "00:00:00" : "00/00/0000";
    if (type != ftDate && type != ftTime)
      sample += " 00:00:00";
    width.Natural = qMax(metrics.horizontalAdvance(sample) + kPadding, titleWidth);
    width.Least = width.Natural;
    return width;
  }
  if (IsStringFieldType(type)) {
    const int characters = qBound(4, field->DisplayWidth(), 60);
    width.Natural = qMax(characters * metrics.averageCharWidth() + kPadding, titleWidth);
    // A text column keeps a dozen characters and a short title; a long title gives way too (the header
    // shortens it).
    const int dozen = kLeastTextCharacters * metrics.averageCharWidth() + kPadding;
    width.Least = qMin(width.Natural,
                       qMax(qMin(characters, kLeastTextCharacters) * metrics.averageCharWidth() + kPadding,
                            qMin(titleWidth, dozen)));
    width.Text = true;
    return width;
  }
  // Numbers and flags: their digits at the width of a digit, which is wider than the average character.
  const int characters = qBound(4, field->DisplayWidth(), 20);
  width.Natural = qMax(characters * metrics.horizontalAdvance('0') + kPadding, titleWidth);
  width.Least = width.Natural;
  return width;
}

} // namespace

void TDBGrid::SizeColumns() {
  // Every column gets its natural width (its field's display width, a date whole, or its title); the
  // text columns then share the room left in the grid, or give up room down to their least width when
  // the grid is too narrow, so the columns fit the grid without a horizontal scroll bar when they can.
  TDataSet* dataSet = FModel->DataSet();
  const QFontMetrics metrics = fontMetrics();
  const int count = FModel->columnCount();
  if (count == 0)
    return;
  std::vector<TColumnWidth> widths(count);
  int natural = 0;
  int spare = 0;
  int textNatural = 0;
  for (int column = 0; column < count; ++column) {
    TField* field = dataSet != nullptr ? dataSet->FindField(FModel->FieldNameAt(column)) : nullptr;
    widths[column] = MeasureColumn(field, FModel->headerData(column, Qt::Horizontal).toString(), metrics);
    natural += widths[column].Natural;
    if (widths[column].Text) {
      spare += widths[column].Natural - widths[column].Least;
      textNatural += widths[column].Natural;
    }
  }
  // One pixel to spare: a header exactly as wide as the grid may still show a scroll bar.
  const int available = viewport()->width() - 1;
  std::vector<int> chosen(count);
  for (int column = 0; column < count; ++column)
    chosen[column] = widths[column].Natural;
  if (available > 0 && natural > available && spare > 0) {
    // Each text column gives up its share of the excess, never below its least width.
    const int excess = qMin(natural - available, spare);
    int given = 0;
    for (int column = 0; column < count; ++column) {
      if (!widths[column].Text)
        continue;
      const int room = widths[column].Natural - widths[column].Least;
      const int share = static_cast<int>((static_cast<long long>(excess) * room + spare - 1) / spare);
      const int cut = qMin(room, qMin(share, excess - given));
      chosen[column] -= cut;
      given += cut;
    }
  } else if (available > natural) {
    // The room left goes to the text columns (else to the last column), so the rows fill the grid.
    const int extra = available - natural;
    int given = 0;
    int lastText = -1;
    for (int column = 0; column < count; ++column) {
      if (!widths[column].Text || textNatural == 0)
        continue;
      const int share =
          static_cast<int>(static_cast<long long>(extra) * widths[column].Natural / textNatural);
      chosen[column] += share;
      given += share;
      lastText = column;
    }
    chosen[lastText >= 0 ? lastText : count - 1] += extra - given;
  }
  for (int column = 0; column < count; ++column)
    setColumnWidth(column, chosen[column]);
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // The columns follow the grid's width (the viewport's, which a vertical scroll bar narrows).
  SizeColumns();
}

void TDBGrid::SetTotalColumn(const std::string& fieldName, const std::string& format) {
  if (!format.empty())
    FormatFloat(format, 0); // refuse a bad format now
  FTotalFormats[fieldName] = format;
  UpdateTotals();
  horizontalHeader()->updateGeometry();
}

QString TDBGrid::TotalText(const std::string& fieldName) const {
  const auto found = FTotals.find(fieldName);
  return found == FTotals.end() ? QString() : found->second;
}

void TDBGrid::UpdateTotals() {
  TDataSet* dataSet = FModel->DataSet();
  if (!CanWalk(dataSet) && dataSet != nullptr && dataSet->Active())
    return; // editing: the totals follow when the record is posted
  for (const auto& [fieldName, requested] : FTotalFormats) {
    std::string format = requested;
    TField* field = dataSet != nullptr && dataSet->Active() ? dataSet->FindField(fieldName) : nullptr;
    if (format.empty() && field != nullptr)
      format = field->DisplayFormat();
    double sum = 0;
    if (dataSet != nullptr) {
      try {
        sum = SumField(*dataSet, fieldName);
      } catch (const std::exception&) {
        sum = 0;
      }
    }
    QString text;
    try {
      text = QString::fromStdString(FormatFloat(format.empty() ? ",0.00" : format, sum));
    } catch (const ENumberFormatError&) {
      text = QString::fromStdString(FormatFloat(",0.00", sum));
    }
    FTotals[fieldName] = text;
  }
  horizontalHeader()->viewport()->update();
}

void TDBGrid::SelectCurrentRow(int row) {
  if (FSyncing)
    return;
  FSyncing = true;
  if (row < 0)
    selectionModel()->clearSelection();
  else {
    const QModelIndex index = FModel->index(row, qMax(0, currentIndex().column()));
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
  }
  FSyncing = false;
}

void TDBGrid::OnViewRowChanged(const QModelIndex& current) {
  if (FSyncing || !current.isValid())
    return;
  FSyncing = true;
  try {
    FModel->SetCurrentRow(current.row());
  } catch (const std::exception&) {
    // the dataset refused to move: the view follows the dataset again below
  }
  FSyncing = false;
  if (FModel->CurrentRow() != current.row())
    SelectCurrentRow(FModel->CurrentRow());
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
  emit KeyDown(event->key(), event->modifiers());
  if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
    event->accept(); // the grid never deletes a record
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

} // namespace platform
