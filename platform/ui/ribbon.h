#pragma once

// The ribbon: pages (tabs) holding groups of buttons; a button either runs one action or drops down a
// menu of actions, with separators between runs of items. Buttons and menu items follow their action's
// enabled state, caption and visibility. UI thread only; every widget belongs to the ribbon.
//
// The ribbon fits narrow windows: a long caption shows on two lines under its glyph (the action's own
// caption, which menus and denied functions read, stays whole), and a page whose groups are still
// wider than the window scrolls sideways, so its width never sets the window's least width.

#include <QList>
#include <QScrollArea>
#include <QTabWidget>

class QAction;
class QGroupBox;
class QToolButton;

namespace platform {

// A page of the ribbon: its groups side by side in a strip that scrolls sideways when it is wider than
// the page.
class TRibbonPage : public QScrollArea {
  Q_OBJECT
public:
  TRibbonPage(QWidget* parent, const QString& name);

  // The strip that holds the groups.
  QWidget* Strip() const { return widget(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  bool NeedsScrollBar() const;
  bool FScrolls = false;
};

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

  // `caption` as a ribbon button shows it: a caption of more than a few words is broken at the blank
  // nearest its middle.
  static QString ButtonCaption(const QString& caption);
};

} // namespace platform
