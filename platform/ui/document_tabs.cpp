/*
 * Keeps a set of forms as maximised MDI children under tabs, found by their window title.
 * OpenInTab either activates the tab with the caption or takes over a newly created form, and ties
 * the lives of form and tab together. Both a tab change and the return of the main window end in
 * DocumentActivated, with FLastActive shared between the two paths so that one activation is not
 * announced twice. The tab buttons call the same public methods as other callers.
 */
#include "platform/ui/document_tabs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QToolButton>

namespace platform {

TDocumentTabs::TDocumentTabs(QWidget* parent, const QString& name) : QMdiArea(parent) {
  setObjectName(name);
  setViewMode(QMdiArea::TabbedView);
  setTabsClosable(true);
  setDocumentMode(true);
  connect(this, &QMdiArea::subWindowActivated, this, &TDocumentTabs::OnSubWindowActivated);
  // The filter goes on the window that holds the parent at this moment, so the parent should
  // already be in its place in the main window.
  if (parent != nullptr)
    parent->window()->installEventFilter(this);
}

TDocumentTabs::~TDocumentTabs() {
  // The forms go with their tabs below; nothing must answer their going now.
  for (QMdiSubWindow* window : subWindowList())
    if (window->widget() != nullptr)
      disconnect(window->widget(), nullptr, this, nullptr);
}

QWidget* TDocumentTabs::OpenInTab(const QString& caption,
                                  const std::function<std::unique_ptr<QWidget>()>& create) {
  for (QMdiSubWindow* window : subWindowList(QMdiArea::CreationOrder))
    if (window->windowTitle() == caption) {
      setActiveSubWindow(window);
      return window->widget();
    }
  // The form is made before anything in the area changes, so an exception or a null result leaves
  // the tabs as they were.
  std::unique_ptr<QWidget> form = create();
  if (!form)
    return nullptr;
  // Painting is held back until the form is maximised, so that the steps between are not seen.
  setUpdatesEnabled(false);
  QWidget* raw = form.get();
  // From here the sub-window owns the form; raw stays only as a plain pointer for the calls below.
  QMdiSubWindow* window = addSubWindow(form.release());
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(caption);
  raw->setWindowTitle(caption);
  // A form that closes itself (its close button) closes its tab with it.
  raw->setAttribute(Qt::WA_DeleteOnClose);
  // A form that closes itself (its close button) is freed, and its tab closes after it. A tab being
  // destroyed (it closed, or the area goes) no longer is a QMdiSubWindow by then and is left alone.
  connect(raw, &QObject::destroyed, this, [tab = QPointer<QWidget>(window)] {
    if (auto* live = qobject_cast<QMdiSubWindow*>(tab.data()))
      live->close();
  });
  window->showMaximized();
  setUpdatesEnabled(true);
  setActiveSubWindow(window);
  return raw;
}

QWidget* TDocumentTabs::FindByCaption(const QString& caption) const {
  for (QMdiSubWindow* window : subWindowList(QMdiArea::CreationOrder))
    if (window->windowTitle() == caption)
      return window->widget();
  return nullptr;
}

QStringList TDocumentTabs::Captions() const {
  QStringList captions;
  for (QMdiSubWindow* window : subWindowList(QMdiArea::CreationOrder))
    captions << window->windowTitle();
  return captions;
}

QWidget* TDocumentTabs::ActiveDocument() const {
  QMdiSubWindow* window = currentSubWindow();
  return window != nullptr ? window->widget() : nullptr;
}

bool TDocumentTabs::CloseAll() {
  // subWindowList returns a copy, so closing windows does not disturb the loop. A form that
  // refuses does not stop the rest from being asked.
  for (QMdiSubWindow* window : subWindowList(QMdiArea::CreationOrder))
    window->close();
  return subWindowList().isEmpty();
}

namespace {
// Wraps an index that is one step outside the list at either end. With 3 windows, 3 gives 3 % 3 =
// 0, the first; -1 gives (-1 + 3) % 3 = 2, the last. An empty list gives null, which also avoids a
// division by zero.
QMdiSubWindow* At(const QList<QMdiSubWindow*>& windows, int index) {
  return windows.isEmpty() ? nullptr : windows[(index % windows.size() + windows.size()) % windows.size()];
}
} // namespace

void TDocumentTabs::ActivateNext() {
  const QList<QMdiSubWindow*> windows = subWindowList(QMdiArea::CreationOrder);
  // With no current window indexOf gives -1, so the step leads to index 0, the first tab.
  if (QMdiSubWindow* next = At(windows, windows.indexOf(currentSubWindow()) + 1))
    setActiveSubWindow(next);
}

void TDocumentTabs::ActivatePrevious() {
  const QList<QMdiSubWindow*> windows = subWindowList(QMdiArea::CreationOrder);
  const int current = windows.indexOf(currentSubWindow());
  // Without a current window, -1 - 1 would wrap to the last tab but one, so that case is sent to
  // the first tab instead.
  if (QMdiSubWindow* previous = At(windows, current < 0 ? 0 : current - 1))
    setActiveSubWindow(previous);
}

void TDocumentTabs::ActivateFirst() {
  const QList<QMdiSubWindow*> windows = subWindowList(QMdiArea::CreationOrder);
  if (!windows.isEmpty())
    setActiveSubWindow(windows.first());
}

void TDocumentTabs::ActivateLast() {
  const QList<QMdiSubWindow*> windows = subWindowList(QMdiArea::CreationOrder);
  if (!windows.isEmpty())
    setActiveSubWindow(windows.last());
}

QWidget* TDocumentTabs::CreateTabButtons(QWidget* parent) {
  auto* strip = new QWidget(parent);
  // Built from the area's own name, so that name must be set before this call; the default gives
  // "AdvOfficeMDITabSet1_Botoes".
  strip->setObjectName(objectName() + "_Botoes");
  auto* layout = new QHBoxLayout(strip);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  struct TButton {
    const char* Name;
    const char* Text;
    const char* Hint;
    // Null stands for CloseAll, which returns bool and so does not fit this pointer type; the loop
    // below connects it through a lambda.
    void (TDocumentTabs::*Run)();
  };
  static const TButton buttons[] = {
      {"BotaoPrimeiro", "|<", "Primeiro", &TDocumentTabs::ActivateFirst},
      {"BotaoAnterior", "<", "Anterior", &TDocumentTabs::ActivatePrevious},
      {"BotaoProximo", ">", "Próximo", &TDocumentTabs::ActivateNext},
      {"BotaoUltimo", ">|", "Último", &TDocumentTabs::ActivateLast},
      {"BotaoFechar", "x", "Fechar", &TDocumentTabs::closeActiveSubWindow},
      {"BotaoFecharAbas", "xx", "Fechar Abas", nullptr},
  };
  for (const TButton& b : buttons) {
    auto* button = new QToolButton(strip);
    button->setObjectName(b.Name);
    button->setText(b.Text);
    button->setToolTip(QString::fromUtf8(b.Hint));
    button->setAutoRaise(true);
    // A click on a button leaves the keyboard focus in the current form.
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(button);
    if (b.Run != nullptr)
      connect(button, &QToolButton::clicked, this, b.Run);
    else
      connect(button, &QToolButton::clicked, this, [this] { CloseAll(); });
  }
  return strip;
}

void TDocumentTabs::OnSubWindowActivated(QMdiSubWindow* window) {
  // Qt reports null when no sub-window is active. FLastActive is kept then, so coming back to the
  // same tab is not taken for a change.
  if (window == nullptr || window == FLastActive)
    return;
  // As a QPointer it clears itself when the window is destroyed, so a later window at the same
  // address still counts as new.
  FLastActive = window;
  emit DocumentActivated(window->widget());
}

bool TDocumentTabs::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window() && event->type() == QEvent::WindowDeactivate)
    FWindowActive = false;
  // Only the first activation after a deactivation counts. A message box that closes gives one
  // DocumentActivated, and a repeated WindowActivate gives none.
  if (watched == window() && event->type() == QEvent::WindowActivate && !FWindowActive) {
    FWindowActive = true;
    if (QMdiSubWindow* active = currentSubWindow()) {
      // Set before the signal, so that a subWindowActivated for the same window that follows is
      // dropped in OnSubWindowActivated.
      FLastActive = active;
      emit DocumentActivated(active->widget());
    }
  }
  return QMdiArea::eventFilter(watched, event);
}

} // namespace platform
