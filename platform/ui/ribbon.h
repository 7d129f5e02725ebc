#pragma once

// The ribbon: pages (tabs) holding groups of buttons; a button either runs one action or drops down a
// menu of actions, with separators between runs of items. Buttons and menu items follow their action's
// enabled state, caption and visibility. UI thread only; every widget belongs to the ribbon.

#include <QList>
#include <QTabWidget>

class QAction;
class QGroupBox;
class QToolButton;

namespace platform {

class TRibbon : public QTabWidget {
  Q_OBJECT
public:
  TRibbon(QWidget* parent, const QString& name = "Ribbon1");

  QWidget* AddPage(const QString& name, const QString& caption);
  QGroupBox* AddGroup(QWidget* page, const QString& caption);
  // A button that runs `action` (no drop-down arrow).
  QToolButton* AddActionButton(QGroupBox* group, const QString& name, QAction* action);
  // A button with its own caption whose menu lists `actions` in order; a null entry is a separator.
  QToolButton* AddMenuButton(QGroupBox* group, const QString& name, const QString& caption,
                             const QList<QAction*>& actions);
  // A plain button with a caption (help, exit).
  QToolButton* AddButton(QGroupBox* group, const QString& name, const QString& caption, const QString& hint);

  QWidget* Page(const QString& name) const;
  void SetActivePage(const QString& name);
};

} // namespace platform
