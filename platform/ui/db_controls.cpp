/*
 * Keeps a label and a check box in step with one field through a link whose callbacks make the
 * widget read the field again. Changing the source or field name also redraws at once. Data flows
 * back on a click on the check box, which writes the field and then shows what it holds.
 */
#include "platform/ui/db_controls.h"

#include "platform/ui/dataset_reader.h"

namespace platform {

TDBText::TDBText(QWidget* parent, const QString& name)
    : QLabel(parent), FLink(std::make_unique<TFieldDataLink>()) {
  setObjectName(name);
  FLink->OnDataChange = [this] { ShowField(); };
  FLink->OnActiveChange = [this] { ShowField(); };
}

TDBText::~TDBText() = default;

void TDBText::SetDataSource(TDataSource* source) {
  FLink->SetDataSource(source);
  ShowField();
}

void TDBText::SetDataField(const std::string& name) {
  FLink->SetFieldName(name);
  ShowField();
}

void TDBText::ShowField() {
  // During a cursor walk the dataset may stand on some other record, so the text already shown is
  // kept.
  if (IsWalking(FLink->DataSet()))
    return;
  TField* field = FLink->Field();
  setText(field != nullptr && FLink->Active() ? QString::fromStdString(field->DisplayText()) : QString());
}

TDBCheckBox::TDBCheckBox(QWidget* parent, const QString& name, const QString& caption)
    : QCheckBox(caption, parent), FLink(std::make_unique<TFieldDataLink>()) {
  setObjectName(name);
  FLink->OnDataChange = [this] { ShowField(); };
  FLink->OnActiveChange = [this] { ShowField(); };
  FLink->OnEditingChange = [this] { ShowField(); };
}

TDBCheckBox::~TDBCheckBox() = default;

void TDBCheckBox::SetDataSource(TDataSource* source) {
  FLink->SetDataSource(source);
  ShowField();
}

void TDBCheckBox::SetDataField(const std::string& name) {
  FLink->SetFieldName(name);
  ShowField();
}

void TDBCheckBox::ShowField() {
  if (IsWalking(FLink->DataSet()))
    return;
  TField* field = FLink->Field();
  const bool active = field != nullptr && FLink->Active();
  setEnabled(active);
  // A null field shows as unchecked. setChecked does not go through nextCheckState, so showing a
  // value never writes it back.
  setChecked(active && !field->IsNull() && field->AsBoolean());
}

// Qt calls this on a user's click. The base version is not called, so the box follows the field
// instead of toggling by itself.
void TDBCheckBox::nextCheckState() {
  // Edit() comes last because it changes the dataset's state; the earlier tests must pass first.
  TField* field = FLink->Field();
  if (field == nullptr || !FLink->Active() || !FLink->CanModify() || !FLink->Edit())
    return; // a field that cannot change keeps the box as it is
  field->SetAsBoolean(!isChecked());
  ShowField();
}

} // namespace platform
