#pragma once

// Exit handlers: what a form runs when the focus leaves one of its controls for another control of the
// same window, by Tab, Enter as Tab, a click elsewhere or the program. Handlers of a control run in
// the order they were added; the first that returns false refuses the exit: the focus goes back to
// the control, and the mouse press that moved the focus away (a click on a button) goes no further,
// so the button is not pressed.
//
// Nothing runs when the focus goes to another window (the control's own calendar or completer popup,
// a dialog, a message box opened by a handler) and comes back, nor when the control or its form is
// hidden, closed, disabled or destroyed. While a handler runs (with any message box it shows), and
// while the focus is put back, no exit handler of any control runs, so a handler that moves the focus
// itself does not start another.
//
// A handler that raises refuses the exit too; the error is shown as the application shows any
// exception (TApplication::ShowException). A control made of several widgets (a date edit with its
// text and button) counts as one: moving between its parts is no exit. The handlers live in a child
// object of the control. UI thread only.

#include <functional>

class QWidget;

namespace platform {

// Returns true to let the focus go, false to keep it on the control.
using TExitHandler = std::function<bool()>;

void AddExitHandler(QWidget* control, TExitHandler handler);

} // namespace platform
