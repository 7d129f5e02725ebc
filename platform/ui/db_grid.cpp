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
      : QHeaderView(Qt::Horizontal, parent), Totals_(totals), Model_(model) {
    setSectionsClickable(true);
    setHighlightSections(false);
  }

  bool HasTotals() const { return !Totals_.empty(); }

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
    const auto found = Totals_.find(Model_.FieldNameAt(logicalIndex));
    if (found == Totals_.end())
      return;
    const QRect box = lower.adjusted(2, 2, -3, -3);
    painter->fillRect(box, palette().base());
    painter->setPen(palette().dark().color());
    painter->drawRect(box);
    painter->setPen(palette().text().color());
    painter->drawText(box.adjusted(2, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, found->second);
  }

private:
  const std::map<std::string, QString>& Totals_;
  const TDataSetModel& Model_;
};

} // namespace

TDBGrid::TDBGrid(QWidget* parent, const QString& name) : QTableView(parent), Model_(new TDataSetModel(this)) {
  setObjectName(name);
  setModel(Model_);
  setHorizontalHeader(new TTotalHeader(this, Totals_, *Model_));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionsClickable(true);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    const std::string field = Model_->FieldNameAt(section);
    if (!field.empty())
      emit TitleClick(field);
  });
  connect(Model_, &TDataSetModel::ContentChanged, this, &TDBGrid::UpdateTotals);
  connect(Model_, &TDataSetModel::CurrentRowChanged, this, &TDBGrid::SelectCurrentRow);
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { OnViewRowChanged(current); });
  connect(Model_, &QAbstractItemModel::modelReset, this, [this] {
    SizeColumns();
    // the selection model is reset with the model: select the dataset's record again
    SelectCurrentRow(Model_->CurrentRow());
  });
}

void TDBGrid::EnableTitleSort() {
  if (TitleSort_)
    return;
  TitleSort_ = true;
  connect(this, &TDBGrid::TitleClick, this, [this](const std::string& fieldName) {
    TDataSet* dataSet = Model_->DataSet();
    if (auto* client = dynamic_cast<TClientDataSet*>(dataSet))
      SortByTitle(*client, fieldName);
    else if (auto* table = dynamic_cast<TMemTable*>(dataSet))
      AlternatingSort_.Click(*table, fieldName);
  });
}

void TDBGrid::SetClickToggles(const std::string& fieldName) {
  const bool connected = !ClickToggles_.empty();
  ClickToggles_ = fieldName;
  if (connected || fieldName.empty())
    return;
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    TDataSet* dataSet = Model_->DataSet();
    if (ClickToggles_.empty() || !index.isValid() || dataSet == nullptr || !dataSet->Active())
      return;
    try {
      Model_->SetCurrentRow(index.row());
      if (Model_->CurrentRow() != index.row())
        return;
      TField& field = dataSet->FieldByName(ClickToggles_);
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
  TDataSet* dataSet = Model_->DataSet();
  const QFontMetrics metrics = fontMetrics();
  for (int column = 0; column < Model_->columnCount(); ++column) {
    TField* field = dataSet != nullptr ? dataSet->FindField(Model_->FieldNameAt(column)) : nullptr;
    const int characters = field != nullptr ? qBound(4, field->DisplayWidth(), 60) : 10;
    const int title = metrics.horizontalAdvance(Model_->headerData(column, Qt::Horizontal).toString());
    setColumnWidth(column, qMax(characters * metrics.averageCharWidth(), title) + 12);
  }
}

void TDBGrid::SetTotalColumn(const std::string& fieldName, const std::string& format) {
  if (!format.empty())
    FormatFloat(format, 0); // refuse a bad format now
  TotalFormats_[fieldName] = format;
  UpdateTotals();
  horizontalHeader()->updateGeometry();
}

QString TDBGrid::TotalText(const std::string& fieldName) const {
  const auto found = Totals_.find(fieldName);
  return found == Totals_.end() ? QString() : found->second;
}

void TDBGrid::UpdateTotals() {
  TDataSet* dataSet = Model_->DataSet();
  if (!CanWalk(dataSet) && dataSet != nullptr && dataSet->Active())
    return; // editing: the totals follow when the record is posted
  for (const auto& [fieldName, requested] : TotalFormats_) {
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
    Totals_[fieldName] = text;
  }
  horizontalHeader()->viewport()->update();
}

void TDBGrid::SelectCurrentRow(int row) {
  if (Syncing_)
    return;
  Syncing_ = true;
  if (row < 0)
    selectionModel()->clearSelection();
  else {
    const QModelIndex index = Model_->index(row, qMax(0, currentIndex().column()));
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
  }
  Syncing_ = false;
}

void TDBGrid::OnViewRowChanged(const QModelIndex& current) {
  if (Syncing_ || !current.isValid())
    return;
  Syncing_ = true;
  try {
    Model_->SetCurrentRow(current.row());
  } catch (const std::exception&) {
    // the dataset refused to move: the view follows the dataset again below
  }
  Syncing_ = false;
  if (Model_->CurrentRow() != current.row())
    SelectCurrentRow(Model_->CurrentRow());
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
