#pragma once

// Tabbed documents: the main window's entry screens as MDI children shown as tabs, each tab with its
// close button. At most one tab per caption: opening a caption that is open activates its tab. Closing
// a tab closes and frees its form. UI thread only.

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <functional>
#include <memory>

namespace platform {

class TDocumentTabs : public QMdiArea {
  Q_OBJECT
public:
  TDocumentTabs(QWidget* parent, const QString& name = "AdvOfficeMDITabSet1");
  ~TDocumentTabs() override;

  // The form of the tab titled `caption`, activated; when there is none, `create` makes the form, which
  // gets a new last tab with that caption and is shown maximised. A failure in `create` opens no tab.
  QWidget* OpenInTab(const QString& caption, const std::function<std::unique_ptr<QWidget>()>& create);
  QWidget* FindByCaption(const QString& caption) const;
  QStringList Captions() const;
  QWidget* ActiveDocument() const;
  // Closes every tab (each form may refuse); true when none is left.
  bool CloseAll();
  // Moves to the next / previous tab (wrapping round), or to the first / last one.
  void ActivateNext();
  void ActivatePrevious();
  void ActivateFirst();
  void ActivateLast();

  // The tab bar's buttons, for the main window to place beside the tabs: close the current tab
  // ("Fechar"), close every tab ("Fechar Abas"), next ("Próximo"), previous ("Anterior"), first
  // ("Primeiro") and last ("Último"). The widget belongs to `parent`.
  QWidget* CreateTabButtons(QWidget* parent);

signals:
  // A document became the active one: its tab was chosen, or it was active when the main window came
  // back to the front (after a modal window closed).
  void DocumentActivated(QWidget* form);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void OnSubWindowActivated(QMdiSubWindow* window);

  QPointer<QMdiSubWindow> FLastActive;
  bool FWindowActive = false;
};

} // namespace platform
