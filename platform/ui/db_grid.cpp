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

void TDBGrid::SizeColumns() {
  // A column is as wide as its field's display width in characters, or its title.
  TDataSet* dataSet = FModel->DataSet();
  const QFontMetrics metrics = fontMetrics();
  for (int column = 0; column < FModel->columnCount(); ++column) {
    TField* field = dataSet != nullptr ? dataSet->FindField(FModel->FieldNameAt(column)) : nullptr;
    const int characters = field != nullptr ? qBound(4, field->DisplayWidth(), 60) : 10;
    const int title = metrics.horizontalAdvance(FModel->headerData(column, Qt::Horizontal).toString());
    setColumnWidth(column, qMax(characters * metrics.averageCharWidth(), title) + 12);
  }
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
