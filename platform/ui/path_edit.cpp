/*
 * Joins a line edit and a browse button into one path input. A click runs Browse, which asks the
 * chooser for a path, starting at StartFolder, and writes the answer into the edit. The file and
 * folder variants differ only in the chooser they hand to the base class.
 */
#include "platform/ui/path_edit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace platform {

TPathEdit::TPathEdit(QWidget* parent, const QString& name, TChooser chooser, QString filter)
    : QWidget(parent), FEdit(new QLineEdit(this)), FButton(new QToolButton(this)),
      FChooser(std::move(chooser)), FFilter(std::move(filter)) {
  setObjectName(name);
  FEdit->setObjectName(name + "_Texto");
  FButton->setObjectName(name + "_Procurar");
  FButton->setText("...");
  // The button takes no focus, so a click on it leaves the keyboard where it was.
  FButton->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FEdit);
  layout->addWidget(FButton);
  setFocusProxy(FEdit);
  connect(FButton, &QToolButton::clicked, this, &TPathEdit::Browse);
}

QString TPathEdit::Text() const {
  return FEdit->text();
}

void TPathEdit::SetText(const QString& text) {
  FEdit->setText(text);
}

// A typed folder is the start itself, and a typed file, existing or not, gives its folder if that
// exists. With /data/old.bkp typed and /data present, the dialog opens in /data. Blank text or a
// missing folder falls back to FInitialDir.
QString TPathEdit::StartFolder() const {
  const QString typed = FEdit->text().trimmed();
  if (!typed.isEmpty()) {
    const QFileInfo info(typed);
    if (info.isDir())
      return info.absoluteFilePath();
    if (info.absoluteDir().exists())
      return info.absolutePath();
  }
  return FInitialDir;
}

void TPathEdit::Browse() {
  const QString chosen = FChooser(this, StartFolder(), FFilter);
  if (chosen.isEmpty())
    return; // cancelled: the typed path stays
  FEdit->setText(QDir::toNativeSeparators(chosen));
  // Sent only after a choice in the dialog; typing and SetText do not raise it.
  emit PathChosen(FEdit->text());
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
