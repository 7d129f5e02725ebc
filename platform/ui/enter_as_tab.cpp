/*
 * Watches the key presses of the whole application and, for the focused control of one form,
 * replaces Enter or an arrow key with a Tab or Backtab sent to that control. The filter lets an
 * event through at the first test that fails, and swallows the key only after the replacement was
 * sent.
 */
#include "platform/ui/enter_as_tab.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace platform {

TEnterAsTab::TEnterAsTab(QWidget* form, bool arrowsMove)
    : QObject(form), FForm(form), FArrowsMove(arrowsMove) {
  setObjectName("JvEnterAsTab1");
  qApp->installEventFilter(this);
}

namespace {

// The parents are searched too, because the focus may be in a cell editor or viewport inside the
// grid or text control.
bool KeepsOwnKeys(QWidget* w) {
  for (QWidget* p = w; p != nullptr && !p->isWindow(); p = p->parentWidget())
    if (qobject_cast<QAbstractItemView*>(p) != nullptr || qobject_cast<QTextEdit*>(p) != nullptr ||
        qobject_cast<QPlainTextEdit*>(p) != nullptr)
      return true;
  return qobject_cast<QAbstractButton*>(w) != nullptr;
}

// In an editable combo box the focus can be in its inner line edit, so the combo box is looked for
// among the parents.
QComboBox* ComboOf(QWidget* w) {
  for (QWidget* p = w; p != nullptr && !p->isWindow(); p = p->parentWidget())
    if (auto* combo = qobject_cast<QComboBox*>(p))
      return combo;
  return nullptr;
}

} // namespace

bool TEnterAsTab::eventFilter(QObject* watched, QEvent* event) {
  if (!FEnabled || event->type() != QEvent::KeyPress)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // A key the control ignores is offered to its parents and passes here again; this test lets
  // those repeats go.
  if (widget == nullptr || widget != QApplication::focusWidget())
    return false;
  if (widget != FForm && !FForm->isAncestorOf(widget))
    return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Enter on the numeric keypad carries KeypadModifier and still counts; Shift+Enter or Ctrl+Enter
  // does not.
  if (key->modifiers() & ~Qt::KeypadModifier)
    return false;
  if (KeepsOwnKeys(widget))
    return false;
  QComboBox* combo = ComboOf(widget);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  bool forward = enter;
  bool backward = false;
  // In a combo box Up and Down change the choice, so they do not move the focus there.
  if (FArrowsMove && combo == nullptr) {
    forward = forward || key->key() == Qt::Key_Down;
    backward = key->key() == Qt::Key_Up;
  }
  if (!forward && !backward)
    return false;
  if (combo != nullptr && combo->view() != nullptr && combo->view()->isVisible())
    return false; // Enter picks from the open list
  QKeyEvent tab(QEvent::KeyPress, backward ? Qt::Key_Backtab : Qt::Key_Tab,
                backward ? Qt::ShiftModifier : Qt::NoModifier);
  // This event passes the filter again but is not caught: Tab is none of the keys tested, and
  // Backtab carries Shift.
  QCoreApplication::sendEvent(widget, &tab);
  return true;
}

} // namespace platform
