#include "app/core/template_support.h"

#include "app/core/data_module.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>

namespace quendor {
namespace {

// Key preview listens to the whole application: a key goes first to the focused control, which may
// be any descendant the form's subclasses add later, so no per-control filter could cover them all.
class TKeyPreview : public QObject {
public:
  TKeyPreview(QWidget* form, std::function<bool(QKeyEvent&)> handler)
      : QObject(form), Form_(form), Handler_(std::move(handler)) {
    qApp->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress)
      return false;
    // A key that a control ignores travels on to its parents: answer it once, at the focused control.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget != QApplication::focusWidget())
      return false;
    if (widget != Form_ && !Form_->isAncestorOf(widget))
      return false;
    return Handler_(*static_cast<QKeyEvent*>(event));
  }

private:
  QWidget* Form_;
  std::function<bool(QKeyEvent&)> Handler_;
};

class TFocusSwitch : public QObject {
public:
  TFocusSwitch(platform::TEnterAsTab* enterAsTab, QWidget* grid) : QObject(grid), EnterAsTab_(enterAsTab) {
    grid->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn)
      EnterAsTab_->SetEnabled(false);
    else if (event->type() == QEvent::FocusOut)
      EnterAsTab_->SetEnabled(true);
    return false;
  }

private:
  platform::TEnterAsTab* EnterAsTab_;
};

} // namespace

void PreviewKeys(QWidget* form, std::function<bool(QKeyEvent&)> handler) {
  new TKeyPreview(form, std::move(handler));
}

void EnterAsTabOffWhileFocused(platform::TEnterAsTab* enterAsTab, QWidget* grid) {
  new TFocusSwitch(enterAsTab, grid);
}

QPushButton* TemplateButton(QWidget* parent, const QString& name, const QString& text, const QString& hint) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  if (!hint.isEmpty())
    button->setToolTip(hint);
  // A focused auto-default button answers Enter itself; Enter as Tab leaves buttons alone.
  button->setAutoDefault(true);
  return button;
}

bool CentreOnMainWindow(QWidget* window) {
  if (!DMExists() || DM().MainWindow() == nullptr)
    return false;
  QRect frame = window->frameGeometry();
  frame.moveCenter(DM().MainWindow()->frameGeometry().center());
  window->move(frame.topLeft());
  return true;
}

void StepBackOntoLastRow(platform::TDataSet& dataSet) {
  if (!dataSet.Active() || !dataSet.Eof())
    return;
  try {
    dataSet.Prior();
    if (!dataSet.Bof())
      dataSet.Next();
  } catch (const std::exception&) {
  }
}

void PlaceInputGroup(QWidget* panel, QGroupBox* box) {
  auto* layout = new QGridLayout(panel);
  layout->addWidget(box, 1, 1);
  // Margins of a twentieth of the width each; the rest is the group's.
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(1, 18);
  layout->setColumnStretch(2, 1);
  layout->setRowStretch(0, 1);
  layout->setRowStretch(2, 1);
}

void LetInputGroupFillHeight(QGroupBox* box) {
  box->setSizePolicy(box->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  if (auto* layout = qobject_cast<QGridLayout*>(box->parentWidget()->layout())) {
    layout->setRowStretch(0, 0);
    layout->setRowStretch(1, 1);
    layout->setRowStretch(2, 0);
  }
}

QHBoxLayout* RightButtonRow(std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QWidget* button : buttons)
    row->addWidget(button);
  return row;
}

} // namespace quendor
