#include "platform/ui/path_edit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace platform {

TPathEdit::TPathEdit(QWidget* parent, const QString& name, TChooser chooser, QString filter)
    : QWidget(parent), Edit_(new QLineEdit(this)), Button_(new QToolButton(this)),
      Chooser_(std::move(chooser)), Filter_(std::move(filter)) {
  setObjectName(name);
  Edit_->setObjectName(name + "_Texto");
  Button_->setObjectName(name + "_Procurar");
  Button_->setText("...");
  Button_->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Edit_);
  layout->addWidget(Button_);
  setFocusProxy(Edit_);
  connect(Button_, &QToolButton::clicked, this, &TPathEdit::Browse);
}

QString TPathEdit::Text() const {
  return Edit_->text();
}

void TPathEdit::SetText(const QString& text) {
  Edit_->setText(text);
}

QString TPathEdit::StartFolder() const {
  const QString typed = Edit_->text().trimmed();
  if (!typed.isEmpty()) {
    const QFileInfo info(typed);
    if (info.isDir())
      return info.absoluteFilePath();
    if (info.absoluteDir().exists())
      return info.absolutePath();
  }
  return InitialDir_;
}

void TPathEdit::Browse() {
  const QString chosen = Chooser_(this, StartFolder(), Filter_);
  if (chosen.isEmpty())
    return; // cancelled: the typed path stays
  Edit_->setText(QDir::toNativeSeparators(chosen));
  emit PathChosen(Edit_->text());
}

TFileEdit::TFileEdit(QWidget* parent, const QString& name, const QString& filter)
    : TPathEdit(
          parent, name,
          [](QWidget* owner, const QString& start, const QString& fileFilter) {
            return QFileDialog::getOpenFileName(owner, QString(), start, fileFilter);
          },
          filter) {
}

TFolderEdit::TFolderEdit(QWidget* parent, const QString& name)
    : TPathEdit(
          parent, name,
          [](QWidget* owner, const QString& start, const QString&) {
            return QFileDialog::getExistingDirectory(owner, QString(), start);
          },
          QString()) {
}

} // namespace platform
