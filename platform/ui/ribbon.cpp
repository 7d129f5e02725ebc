#include "platform/ui/ribbon.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace platform {

TRibbon::TRibbon(QWidget* parent, const QString& name) : QTabWidget(parent) {
  setObjectName(name);
  setDocumentMode(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QWidget* TRibbon::AddPage(const QString& name, const QString& caption) {
  auto* page = new QWidget(this);
  page->setObjectName(name);
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addStretch(1);
  addTab(page, caption);
  return page;
}

QGroupBox* TRibbon::AddGroup(QWidget* page, const QString& caption) {
  auto* group = new QGroupBox(caption, page);
  group->setAlignment(Qt::AlignHCenter);
  group->setLayout(new QHBoxLayout);
  group->layout()->setContentsMargins(4, 2, 4, 2);
  auto* layout = static_cast<QHBoxLayout*>(page->layout());
  layout->insertWidget(layout->count() - 1, group); // before the stretch
  return group;
}

namespace {
QToolButton* NewButton(QGroupBox* group, const QString& name) {
  auto* button = new QToolButton(group);
  button->setObjectName(name);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setMinimumHeight(48);
  group->layout()->addWidget(button);
  return button;
}
} // namespace

QToolButton* TRibbon::AddActionButton(QGroupBox* group, const QString& name, QAction* action) {
  QToolButton* button = NewButton(group, name);
  button->setDefaultAction(action);
  return button;
}

QToolButton* TRibbon::AddMenuButton(QGroupBox* group, const QString& name, const QString& caption,
                                    const QList<QAction*>& actions) {
  QToolButton* button = NewButton(group, name);
  button->setText(caption);
  auto* menu = new QMenu(button);
  menu->setObjectName(name + "_Menu");
  for (QAction* action : actions) {
    if (action == nullptr)
      menu->addSeparator();
    else
      menu->addAction(action);
  }
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
  return button;
}

QToolButton* TRibbon::AddButton(QGroupBox* group, const QString& name, const QString& caption,
                                const QString& hint) {
  QToolButton* button = NewButton(group, name);
  button->setText(caption);
  button->setToolTip(hint);
  return button;
}

QWidget* TRibbon::Page(const QString& name) const {
  for (int i = 0; i < count(); ++i)
    if (widget(i)->objectName() == name)
      return widget(i);
  return nullptr;
}

void TRibbon::SetActivePage(const QString& name) {
  if (QWidget* page = Page(name))
    setCurrentWidget(page);
}

} // namespace platform
