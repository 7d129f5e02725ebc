#pragma once

// The main window's action list: one QAction per action, its objectName the action's name and its text
// the caption exactly (captions also name the functions a user is denied). Actions are added to the
// owner window, so their shortcuts work there; a disabled action runs neither from a click nor from its
// shortcut. UI thread only; the actions belong to the owner.

#include <QAction>
#include <QList>
#include <QObject>

namespace platform {

class TActionList : public QObject {
  Q_OBJECT
public:
  TActionList(QWidget* owner, const QString& name = "Action1");

  QAction* Add(const QString& name, const QString& caption, const QString& category = QString(),
               const QKeySequence& shortcut = QKeySequence());
  // The action of that name, or null.
  QAction* Find(const QString& name) const;
  // Disables every action whose caption equals `caption` exactly; returns how many.
  int DisableByCaption(const QString& caption);
  const QList<QAction*>& Actions() const { return FActions; }

private:
  QWidget* FOwner;
  QList<QAction*> FActions;
};

} // namespace platform
