#include "platform/ui/db_controls.h"

#include "platform/ui/dataset_reader.h"

namespace platform {

TDBText::TDBText(QWidget* parent, const QString& name)
    : QLabel(parent), Link_(std::make_unique<TFieldDataLink>()) {
  setObjectName(name);
  Link_->OnDataChange = [this] { ShowField(); };
  Link_->OnActiveChange = [this] { ShowField(); };
}

TDBText::~TDBText() = default;

void TDBText::SetDataSource(TDataSource* source) {
  Link_->SetDataSource(source);
  ShowField();
}

void TDBText::SetDataField(const std::string& name) {
  Link_->SetFieldName(name);
  ShowField();
}

void TDBText::ShowField() {
  if (IsWalking(Link_->DataSet()))
    return;
  TField* field = Link_->Field();
  setText(field != nullptr && Link_->Active() ? QString::fromStdString(field->DisplayText()) : QString());
}

TDBCheckBox::TDBCheckBox(QWidget* parent, const QString& name, const QString& caption)
    : QCheckBox(caption, parent), Link_(std::make_unique<TFieldDataLink>()) {
  setObjectName(name);
  Link_->OnDataChange = [this] { ShowField(); };
  Link_->OnActiveChange = [this] { ShowField(); };
  Link_->OnEditingChange = [this] { ShowField(); };
}

TDBCheckBox::~TDBCheckBox() = default;

void TDBCheckBox::SetDataSource(TDataSource* source) {
  Link_->SetDataSource(source);
  ShowField();
}

void TDBCheckBox::SetDataField(const std::string& name) {
  Link_->SetFieldName(name);
  ShowField();
}

void TDBCheckBox::ShowField() {
  if (IsWalking(Link_->DataSet()))
    return;
  TField* field = Link_->Field();
  const bool active = field != nullptr && Link_->Active();
  setEnabled(active);
  setChecked(active && !field->IsNull() && field->AsBoolean());
}

void TDBCheckBox::nextCheckState() {
  TField* field = Link_->Field();
  if (field == nullptr || !Link_->Active() || !Link_->CanModify() || !Link_->Edit())
    return; // a field that cannot change keeps the box as it is
  field->SetAsBoolean(!isChecked());
  ShowField();
}

} // namespace platform
