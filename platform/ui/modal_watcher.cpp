/*
 * Turns the show and hide events of modal top-level windows into ModalBegin and ModalEnd. The
 * filter sits on the application object, so events of every widget pass through it. FShown holds
 * the windows already announced, and a hide is reported only for one of them.
 */
#include "platform/ui/modal_watcher.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace platform {

TModalWatcher::TModalWatcher(QObject* parent) : QObject(parent) {
  setObjectName("ApplicationEvents1");
  qApp->installEventFilter(this);
}

bool TModalWatcher::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Destroy)
    return false;
  if (type == QEvent::Destroy) {
    FShown.remove(watched); // destroyed without a hide event reaching us
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || !widget->isWindow())
    return false;
  // A second Show of a window already in FShown announces nothing.
  if (type == QEvent::Show && widget->isModal() && !FShown.contains(widget)) {
    FShown.insert(widget);
    emit ModalBegin(widget);
  } else if (type == QEvent::Hide && FShown.remove(widget)) {
    emit ModalEnd(widget);
  }
  return false;
}

} // namespace platform
