#include "platform/ui/db_lookup_combo.h"

#include "platform/ui/dataset_reader.h"

#include <QKeyEvent>

namespace platform {

class TDBLookupComboBox::TLink : public TDataLink {
public:
  explicit TLink(TDBLookupComboBox& combo) : Combo_(combo) {}

protected:
  void ActiveChanged() override { Combo_.ReloadList(); }
  void DataSetChanged() override {
    if (!IsWalking(DataSet()))
      Combo_.ReloadList();
  }
  void LayoutChanged() override {
    if (!IsWalking(DataSet()))
      Combo_.ReloadList();
  }
  void DataSetScrolled(int) override {}
  void RecordChanged(TField*) override {}

private:
  TDBLookupComboBox& Combo_;
};

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent, const QString& name)
    : QComboBox(parent), Link_(std::make_unique<TLink>(*this)) {
  setObjectName(name);
  setEditable(false);
  setMaxVisibleItems(10);
  setCurrentIndex(-1);
  connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    const int key = itemData(index).toInt();
    if (key != KeyValue_) {
      KeyValue_ = key;
      emit KeyValueChanged(key);
    }
  });
}

TDBLookupComboBox::~TDBLookupComboBox() = default;

void TDBLookupComboBox::SetListSource(TDataSource* source) {
  Link_->SetDataSource(source);
  ReloadList();
}

TDataSource* TDBLookupComboBox::ListSource() const {
  return Link_->DataSource();
}

void TDBLookupComboBox::SetKeyField(const std::string& name) {
  KeyField_ = name;
  ReloadList();
}

void TDBLookupComboBox::SetListField(const std::string& name) {
  ListField_ = name;
  ReloadList();
}

void TDBLookupComboBox::SetKeyValue(int key) {
  const bool changed = key != KeyValue_;
  KeyValue_ = key;
  ShowKey();
  if (changed)
    emit KeyValueChanged(key);
}

void TDBLookupComboBox::ShowKey() {
  Loading_ = true;
  setCurrentIndex(KeyValue_ == kNoKey ? -1 : findData(KeyValue_));
  Loading_ = false;
}

void TDBLookupComboBox::ReloadList() {
  TDataSet* dataSet = Link_->DataSet();
  if (Loading_ || (dataSet != nullptr && Link_->Active() && !CanWalk(dataSet)))
    return; // the list dataset is being edited: reload when it is posted
  Loading_ = true;
  clear();
  const bool active = dataSet != nullptr && Link_->Active() && dataSet->Active();
  TField* key = active ? dataSet->FindField(KeyField_) : nullptr;
  TField* shown = active ? dataSet->FindField(ListField_) : nullptr;
  if (key != nullptr && shown != nullptr) {
    try {
      VisitRecords(*dataSet, 1, [&](const TRowAccess& row) {
        const TVariant keyValue = row.Value(*key);
        if (!keyValue.IsClear())
          addItem(QString::fromStdString(row.DisplayText(*shown)), keyValue.AsInteger());
        return true;
      });
    } catch (const std::exception&) {
      clear(); // a list that cannot be read shows no choices
    }
  }
  Loading_ = false;
  ShowKey();
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    SetKeyValue(kNoKey);
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

} // namespace platform
