#include "platform/ui/document_tabs.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QTabBar>

namespace platform {

TDocumentTabs::TDocumentTabs(QWidget* parent, const QString& name) : QMdiArea(parent) {
  setObjectName(name);
  setViewMode(QMdiArea::TabbedView);
  setTabsClosable(true);
  setDocumentMode(true);
  connect(this, &QMdiArea::subWindowActivated, this, &TDocumentTabs::OnSubWindowActivated);
  if (parent != nullptr)
    parent->window()->installEventFilter(this);
}

QWidget* TDocumentTabs::OpenInTab(const QString& caption,
                                  const std::function<std::unique_ptr<QWidget>()>& create) {
  for (QMdiSubWindow* window : subWindowList(QMdiArea::CreationOrder))
    if (window->windowTitle() == caption) {
      setActiveSubWindow(window);
      return window->widget();
    }
  std::unique_ptr<QWidget> form = create();
  if (!form)
    return nullptr;
  setUpdatesEnabled(false);
  QWidget* raw = form.get();
  QMdiSubWindow* window = addSubWindow(form.release());
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(caption);
  raw->setWindowTitle(caption);
  // A form that closes itself (its close button) closes its tab with it.
  raw->setAttribute(Qt::WA_DeleteOnClose);
  connect(raw, &QObject::destroyed, window, [window] { window->close(); });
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
  for (QMdiSubWindow* window : subWindowList(QMdiArea::CreationOrder))
    window->close();
  return subWindowList().isEmpty();
}

void TDocumentTabs::OnSubWindowActivated(QMdiSubWindow* window) {
  if (window == nullptr || window == LastActive_)
    return;
  LastActive_ = window;
  emit DocumentActivated(window->widget());
}

bool TDocumentTabs::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window() && event->type() == QEvent::WindowDeactivate)
    WindowActive_ = false;
  if (watched == window() && event->type() == QEvent::WindowActivate && !WindowActive_) {
    WindowActive_ = true;
    if (QMdiSubWindow* active = currentSubWindow()) {
      LastActive_ = active;
      emit DocumentActivated(active->widget());
    }
  }
  return QMdiArea::eventFilter(watched, event);
}

} // namespace platform
