/*
 * Creates named actions on an owner window and finds or disables them through a list kept in the
 * order of adding.
 */
#include "platform/ui/action_list.h"

#include <QWidget>

namespace platform {

TActionList::TActionList(QWidget* owner, const QString& name) : QObject(owner), FOwner(owner) {
  setObjectName(name);
}

QAction* TActionList::Add(const QString& name, const QString& caption, const QString& category,
                          const QKeySequence& shortcut) {
  auto* action = new QAction(caption, FOwner);
  action->setObjectName(name);
  action->setProperty("category", category);
  if (!shortcut.isEmpty())
    action->setShortcut(shortcut);
  // Attaches the action to the window as a widget action, which is what makes its shortcut work
  // there.
  FOwner->addAction(action);
  FActions.append(action);
  return action;
}

QAction* TActionList::Find(const QString& name) const {
  // Of two actions with the same name, the one added first is found.
  for (QAction* action : FActions)
    if (action->objectName() == name)
      return action;
  return nullptr;
}

int TActionList::DisableByCaption(const QString& caption) {
  int count = 0;
  for (QAction* action : FActions)
    if (action->text() == caption) {
      // An action already disabled is counted too.
      action->setEnabled(false);
      ++count;
    }
  return count;
}

} // namespace platform
