#include "platform/ui/exit_hook.h"

#include "platform/ui/application.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace platform {

namespace {

// Exit handlers running, or focus being put back, anywhere in the program. UI thread only.
int gBusy = 0;

class TBusy {
public:
  TBusy() { ++gBusy; }
  ~TBusy() { --gBusy; }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;
};

class TExitHook : public QObject {
public:
  explicit TExitHook(QWidget* control) : QObject(control), FControl(control) {
    setObjectName("ExitHook");
    connect(qApp, &QApplication::focusChanged, this, &TExitHook::FocusChanged);
  }

  void Add(TExitHandler handler) { FHandlers.push_back(std::move(handler)); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  enum class TSwallow { None, Pending, Pressed };

  bool Inside(const QWidget* widget) const {
    return widget != nullptr && (widget == FControl || FControl->isAncestorOf(widget));
  }
  void FocusChanged(QWidget* old, QWidget* now);
  bool RunHandlers();
  void SwallowClick();
  void StopSwallowing();

  QWidget* FControl;
  std::vector<TExitHandler> FHandlers;
  TSwallow FSwallow = TSwallow::None;
};

void TExitHook::FocusChanged(QWidget* old, QWidget* now) {
  if (gBusy > 0 || !Inside(old) || now == nullptr || Inside(now))
    return;
  // Another window (a popup, a dialog, a message box) or a control that is going away: no exit.
  if (now->window() != FControl->window() || !FControl->isVisible() || !FControl->isEnabled())
    return;
  QPointer<QWidget> previous = old;
  QPointer<TExitHook> self = this;
  const bool allowed = RunHandlers();
  if (allowed || self == nullptr || !FControl->isVisible() || !FControl->isEnabled())
    return;
  {
    TBusy busy;
    (previous != nullptr && Inside(previous) ? previous.data() : FControl)->setFocus(Qt::OtherFocusReason);
  }
  SwallowClick();
}

bool TExitHook::RunHandlers() {
  TBusy busy;
  QPointer<TExitHook> self = this;
  const std::vector<TExitHandler> handlers = FHandlers; // a handler may add another
  for (const TExitHandler& handler : handlers) {
    bool allowed = false;
    try {
      allowed = handler();
    } catch (const std::exception& error) {
      TApplication::ShowException(error);
    }
    if (!allowed)
      return false;
    if (self == nullptr)
      return true; // the control went away with its handlers
  }
  return true;
}

// The mouse press that took the focus away is delivered right after the focus moved; it must not
// reach the widget clicked (a button would be pressed on release). It is eaten, with the moves and
// the release that follow it. When the exit was no click, the zero timer ends the watch at once.
void TExitHook::SwallowClick() {
  if (FSwallow != TSwallow::None)
    return;
  FSwallow = TSwallow::Pending;
  qApp->installEventFilter(this);
  QTimer::singleShot(0, this, [this] {
    if (FSwallow == TSwallow::Pending)
      StopSwallowing();
  });
}

void TExitHook::StopSwallowing() {
  FSwallow = TSwallow::None;
  qApp->removeEventFilter(this);
}

bool TExitHook::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr)
    return false;
  const bool elsewhere = widget->window() == FControl->window() && !Inside(widget);
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
    if (FSwallow == TSwallow::Pending && elsewhere) {
      // After a message box shown by a handler the button is up again, its release gone to the box:
      // there is nothing more to eat.
      if (QGuiApplication::mouseButtons() == Qt::NoButton)
        StopSwallowing();
      else
        FSwallow = TSwallow::Pressed;
      return true;
    }
    return FSwallow == TSwallow::Pressed && elsewhere;
  case QEvent::MouseMove:
    return FSwallow == TSwallow::Pressed && elsewhere;
  case QEvent::MouseButtonRelease:
    if (FSwallow != TSwallow::Pressed)
      return false;
    if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
      StopSwallowing(); // a release lost to another window ends the watch as well
    return elsewhere;
  default:
    return false;
  }
}

} // namespace

void AddExitHandler(QWidget* control, TExitHandler handler) {
  TExitHook* hook = nullptr;
  for (QObject* child : control->children())
    if ((hook = dynamic_cast<TExitHook*>(child)) != nullptr)
      break;
  if (hook == nullptr)
    hook = new TExitHook(control);
  hook->Add(std::move(handler));
}

} // namespace platform
