#pragma once

// TForm000, the main window: the ribbon of the program's 119 actions, the tab bar of the open entry
// screens, the picture and the status bar. Its creation opens the data folder, upgrades the tables and
// applies the visual style; its first showing asks for the login (or shows the presentation), greys
// out the user's denied functions and loads the settings; its first activation makes the daily backup.
// Every action either opens its form in a tab (one per caption) or shows a modal window and frees it.
// UI thread only; one per program.

#include "app/core/app_form.h"
#include "app/core/form_registry.h"

#include <QLabel>
#include <QMainWindow>
#include <functional>
#include <memory>

class QStatusBar;

namespace platform {
class TActionList;
class TDocumentTabs;
class TModalWatcher;
class TRibbon;
} // namespace platform

namespace qorvan {
class TQORVANTable;
}

namespace quendor {

class TForm001;
class TSingleInstance;

class TForm000 : public QMainWindow {
  Q_OBJECT
public:
  explicit TForm000(QWidget* parent = nullptr);
  ~TForm000() override;

  // False when creation stopped because another copy of the program runs or the data folder cannot be
  // written (the window then must not be shown; the program ends).
  bool Created() const { return Created_; }

  platform::TRibbon* Ribbon1() const { return Ribbon1_; }
  platform::TActionList* Action1() const { return Action1_; }
  platform::TDocumentTabs* AdvOfficeMDITabSet1() const { return Tabs_; }
  QLabel* Image1() const { return Image1_; }
  QAction* Action(const QString& name) const;

  // False until the first activation has made the automatic backup; switches the overlay and the
  // messages of the table upgrade on.
  bool vFlag = false;

  // Runs the action of that name as its button would; a disabled (denied) action runs nothing.
  void RunAction(const QString& name);
  // The tab mechanism: activates the tab titled `caption`, or creates the form into a new last tab.
  QWidget* AbreFormularioNaAba(const QString& caption, const TFormFactory& create);

  // The first showing and the first activation; the window runs them itself once it is shown.
  void FormShow();
  void FormActivate();

signals:
  // The first showing and the first activation have run (whatever their outcome).
  void StartUpDone();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  bool VerificaInstanciaUnica();
  void FormCreate();
  void BuildRibbon();
  void BuildStatusBar();
  void ApplyDeniedFunctions();
  void LoadSettings(qorvan::TQORVANTable& config);
  void ShowPicture();
  void RunWithTabsClosed(const std::function<void()>& run);
  void OpenModal(const TFormFactory& create);
  void OnDocumentActivated(QWidget* form);
  void PlacePicture();

  platform::TRibbon* Ribbon1_ = nullptr;
  platform::TActionList* Action1_ = nullptr;
  platform::TDocumentTabs* Tabs_ = nullptr;
  platform::TModalWatcher* ModalWatcher_ = nullptr;
  QLabel* Image1_ = nullptr;
  QStatusBar* StatusBar1_ = nullptr;
  std::unique_ptr<TForm001> Overlay_;
  std::unique_ptr<TSingleInstance> Instance_;
  bool Created_ = false;
  bool Shown_ = false;
  bool StartUpRunning_ = false;
};

} // namespace quendor
