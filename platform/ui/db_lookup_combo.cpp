/*
 * Fills a combo box from the records of a list dataset and keeps the chosen key apart from the
 * shown item. The data link's notices and the setters lead to ReloadList, which rebuilds the items
 * and ends in ShowKey to select the item of the kept key. A reload therefore never changes the key
 * or emits KeyValueChanged.
 */
#include "platform/ui/db_lookup_combo.h"

#include "platform/ui/dataset_reader.h"
#include "platform/ui/text_room.h"

#include <QKeyEvent>

namespace platform {

class TDBLookupComboBox::TLink : public TDataLink {
public:
  explicit TLink(TDBLookupComboBox& combo) : FCombo(combo) {}

protected:
  void ActiveChanged() override { FCombo.ReloadList(); }
  void DataSetChanged() override {
    // A reload walks the dataset itself, so notices that come during a walk must not start another
    // one.
    if (!IsWalking(DataSet()))
      FCombo.ReloadList();
  }
  void LayoutChanged() override {
    if (!IsWalking(DataSet()))
      FCombo.ReloadList();
  }
  void DataSetScrolled(int) override {}
  void RecordChanged(TField*) override {}

private:
  TDBLookupComboBox& FCombo;
};

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent, const QString& name)
    : QComboBox(parent), FLink(std::make_unique<TLink>(*this)) {
  setObjectName(name);
  setEditable(false);
  setMaxVisibleItems(10);
  setCurrentIndex(-1);
  // As wide as the names it holds.
  FitItems(this);
  // activated comes only from the user's choice, not from setCurrentIndex, so ShowKey cannot come
  // back through here.
  connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    const int key = itemData(index).toInt();
    if (key != FKeyValue) {
      FKeyValue = key;
      emit KeyValueChanged(key);
    }
  });
}

// Defined here because unique_ptr needs the whole TLink class to delete it, and the header only
// declares it.
TDBLookupComboBox::~TDBLookupComboBox() = default;

void TDBLookupComboBox::SetListSource(TDataSource* source) {
  FLink->SetDataSource(source);
  ReloadList();
}

TDataSource* TDBLookupComboBox::ListSource() const {
  return FLink->DataSource();
}

void TDBLookupComboBox::SetKeyField(const std::string& name) {
  FKeyField = name;
  ReloadList();
}

void TDBLookupComboBox::SetListField(const std::string& name) {
  FListField = name;
  ReloadList();
}

void TDBLookupComboBox::SetKeyValue(int key) {
  const bool changed = key != FKeyValue;
  FKeyValue = key;
  // The item is selected before the signal goes out, so a listener that reads Text() gets the new
  // choice.
  ShowKey();
  if (changed)
    emit KeyValueChanged(key);
}

void TDBLookupComboBox::ShowKey() {
  FLoading = true;
  setCurrentIndex(FKeyValue == kNoKey ? -1 : findData(FKeyValue));
  FLoading = false;
}

void TDBLookupComboBox::ReloadList() {
  TDataSet* dataSet = FLink->DataSet();
  if (FLoading || (dataSet != nullptr && FLink->Active() && !CanWalk(dataSet)))
    return; // the list dataset is being edited: reload when it is posted
  FLoading = true;
  clear();
  const bool active = dataSet != nullptr && FLink->Active() && dataSet->Active();
  TField* key = active ? dataSet->FindField(FKeyField) : nullptr;
  TField* shown = active ? dataSet->FindField(FListField) : nullptr;
  if (key != nullptr && shown != nullptr) {
    try {
      VisitRecords(*dataSet, 1, [&](const TRowAccess& row) {
        const TVariant keyValue = row.Value(*key);
        // A record with a null key gets no item, as there would be no key to choose it by.
        if (!keyValue.IsClear())
          addItem(QString::fromStdString(row.DisplayText(*shown)), keyValue.AsInteger());
        return true;
      });
    } catch (const std::exception&) {
      clear(); // a list that cannot be read shows no choices
    }
  }
  FLoading = false;
  // Adding the first item to an empty combo box selects it; this puts the selection back to the
  // kept key, or to nothing.
  ShowKey();
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent* event) {
  // The modifiers must be exactly none, so Shift+Del or Ctrl+Del goes on to the combo box.
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    SetKeyValue(kNoKey);
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

} // namespace platform
