#pragma once

// File and folder edits: a line edit for the path and a button that opens the file or folder dialog,
// starting in the initial folder (or the folder of the path typed). The dialog can be replaced, so the
// choice is testable without a modal system dialog. UI thread only.

#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

namespace platform {

class TPathEdit : public QWidget {
  Q_OBJECT
public:
  // Receives the parent, the starting folder and the file filter; returns the chosen path or an empty
  // text when the dialog was cancelled.
  using TChooser = std::function<QString(QWidget*, const QString&, const QString&)>;

  QString Text() const;
  void SetText(const QString& text);
  void SetInitialDir(const QString& folder) { FInitialDir = folder; }
  QString InitialDir() const { return FInitialDir; }
  void SetChooser(TChooser chooser) { FChooser = std::move(chooser); }

  QLineEdit* Edit() const { return FEdit; }
  QToolButton* BrowseButton() const { return FButton; }

signals:
  void PathChosen(const QString& path);

protected:
  TPathEdit(QWidget* parent, const QString& name, TChooser chooser, QString filter);

private:
  void Browse();
  QString StartFolder() const;

  QLineEdit* FEdit;
  QToolButton* FButton;
  TChooser FChooser;
  QString FFilter;
  QString FInitialDir;
};

class TFileEdit : public TPathEdit {
  Q_OBJECT
public:
  // `filter` as the file dialog takes it, e.g. "Backup (*.bkp)".
  TFileEdit(QWidget* parent, const QString& name, const QString& filter = QString());
};

class TFolderEdit : public TPathEdit {
  Q_OBJECT
public:
  TFolderEdit(QWidget* parent, const QString& name);
};

} // namespace platform
