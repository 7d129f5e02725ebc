#include "platform/ui/ribbon.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

namespace platform {

TRibbonPage::TRibbonPage(QWidget* parent, const QString& name) : QScrollArea(parent) {
  setObjectName(name);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* strip = new QWidget(this);
  strip->setObjectName(name + "_Faixa");
  // Groups close together, so that a page holds as many as a small screen allows.
  auto* layout = new QHBoxLayout(strip);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(3);
  layout->addStretch(1);
  setWidget(strip);
}

bool TRibbonPage::NeedsScrollBar() const {
  return widget()->minimumSizeHint().width() > viewport()->width();
}

QSize TRibbonPage::sizeHint() const {
  QSize size = widget()->sizeHint();
  if (FScrolls)
    size.rheight() += horizontalScrollBar()->sizeHint().height();
  return size;
}

QSize TRibbonPage::minimumSizeHint() const {
  // Any width: the strip scrolls. The height of the groups, and of the scroll bar when it shows.
  QSize size(horizontalScrollBar()->sizeHint().width() * 4, widget()->minimumSizeHint().height());
  if (FScrolls)
    size.rheight() += horizontalScrollBar()->sizeHint().height();
  return size;
}

void TRibbonPage::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  const bool scrolls = widget()->minimumSizeHint().width() > width();
  if (scrolls != FScrolls) {
    // The scroll bar takes its own line under the groups, never their room.
    FScrolls = scrolls;
    updateGeometry();
    if (parentWidget() != nullptr)
      parentWidget()->updateGeometry();
  }
}

TRibbon::TRibbon(QWidget* parent, const QString& name) : QTabWidget(parent) {
  setObjectName(name);
  setDocumentMode(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Switching pages asks again how high the ribbon is (one page may scroll where another does not).
  connect(this, &QTabWidget::currentChanged, this, [this] { updateGeometry(); });
}

QString TRibbon::ButtonCaption(const QString& caption) {
  constexpr int kLongCaption = 12;
  if (caption.size() <= kLongCaption || caption.contains('\n'))
    return caption;
  int best = -1;
  for (int i = 0; i < caption.size(); ++i)
    if (caption[i] == ' ' && (best < 0 || qAbs(i - caption.size() / 2) < qAbs(best - caption.size() / 2)))
      best = i;
  if (best < 0)
    return caption;
  return caption.left(best) + '\n' + caption.mid(best + 1);
}

QWidget* TRibbon::AddPage(const QString& name, const QString& caption) {
  auto* page = new TRibbonPage(this, name);
  addTab(page, caption);
  return page;
}

QGroupBox* TRibbon::AddGroup(QWidget* page, const QString& caption) {
  auto* ribbonPage = qobject_cast<TRibbonPage*>(page);
  QWidget* strip = ribbonPage != nullptr ? ribbonPage->Strip() : page;
  auto* group = new QGroupBox(caption, strip);
  group->setAlignment(Qt::AlignHCenter);
  group->setLayout(new QHBoxLayout);
  group->layout()->setContentsMargins(2, 0, 2, 2);
  group->layout()->setSpacing(0);
  auto* layout = static_cast<QHBoxLayout*>(strip->layout());
  layout->insertWidget(layout->count() - 1, group); // before the stretch
  return group;
}

namespace {

// A ribbon button as narrow as its caption allows: the style's own hint keeps a wide margin on each
// side, which a row of many buttons cannot spare on a small screen.
class TRibbonButton : public QToolButton {
public:
  using QToolButton::QToolButton;

  QSize sizeHint() const override {
    QSize size = QToolButton::sizeHint();
    const QString caption = text();
    if (caption.isEmpty() || toolButtonStyle() == Qt::ToolButtonIconOnly)
      return size;
    // Room for the caption's widest line; a menu's arrow sits under the caption.
    const int text = fontMetrics().size(Qt::TextShowMnemonic, caption).width();
    size.setWidth(qMin(size.width(), text + 8));
    return size;
  }
  QSize minimumSizeHint() const override { return sizeHint(); }
};

QToolButton* NewButton(QGroupBox* group, const QString& name) {
  auto* button = new TRibbonButton(group);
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
  // The button shows the action's icon text; its caption (menus, denied functions) stays as it is.
  action->setIconText(ButtonCaption(action->text()));
  button->setDefaultAction(action);
  return button;
}

QToolButton* TRibbon::AddMenuButton(QGroupBox* group, const QString& name, const QString& caption,
                                    const QList<QAction*>& actions) {
  QToolButton* button = NewButton(group, name);
  button->setText(ButtonCaption(caption));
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
  button->setText(ButtonCaption(caption));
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
