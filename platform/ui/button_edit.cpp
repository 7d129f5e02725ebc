/*
 * Places a tool button inside a line edit and turns its click, or a search key, into the one
 * signal ButtonClick. The constructor builds and connects the button; each resize places it again
 * and sets the text margin to match. The digit and upper-case rules are optional and are applied
 * after construction.
 */
#include "platform/ui/button_edit.h"

#include "platform/ui/painted_icon.h"
#include "platform/ui/text_edit.h"
#include "platform/ui/text_room.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace platform {

namespace {
QIcon SearchIcon() {
  return PaintedIcon([](QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 2));
    painter.drawEllipse(2, 2, 8, 8);
    painter.drawLine(9, 9, 14, 14);
  });
}
} // namespace

TButtonEdit::TButtonEdit(QWidget* parent, const QString& name, const QString& hint)
    : QLineEdit(parent), FButton(new QToolButton(this)) {
  setObjectName(name);
  FButton->setObjectName(name + "_Botao");
  FButton->setIcon(SearchIcon());
  FButton->setFocusPolicy(Qt::NoFocus);
  FButton->setCursor(Qt::ArrowCursor);
  FButton->setAutoRaise(true);
  SetHint(hint);
  connect(FButton, &QToolButton::clicked, this, &TButtonEdit::ButtonClick);
  PlaceButton();
}

void TButtonEdit::SetDigitsMask(int digits) {
  // Zero or less removes the validator and restores 32767, the default limit of a QLineEdit.
  if (digits <= 0) {
    setValidator(nullptr);
    setMaxLength(32767);
    return;
  }
  // For 6 digits the pattern is [0-9]{0,6}, so an empty text is accepted as well.
  setValidator(new QRegularExpressionValidator(QRegularExpression(QString("[0-9]{0,%1}").arg(digits)), this));
  setMaxLength(digits);
  ReserveText(this, QString(digits, QChar('9')));
}

void TButtonEdit::SetUpperCase() {
  // A second call stops here, so the upper-case rule is not installed twice.
  if (FUpperCase)
    return;
  FUpperCase = true;
  KeepUpperCase(this);
  // A code of letters: room for as many capitals as the edit takes.
  if (maxLength() > 0 && maxLength() <= 60)
    ReserveCharacters(this, maxLength());
}

void TButtonEdit::SetHint(const QString& hint) {
  FButton->setToolTip(hint);
}

QString TButtonEdit::Hint() const {
  return FButton->toolTip();
}

int TButtonEdit::AsInteger() const {
  bool ok = false;
  // toInt also fails on a number beyond the range of int, which therefore reads as 0.
  const int value = text().trimmed().toInt(&ok);
  return ok ? value : 0;
}

void TButtonEdit::keyPressEvent(QKeyEvent* event) {
  const bool searchKey = event->key() == Qt::Key_F3 || event->key() == Qt::Key_F4;
  // The keypad flag is ignored, but with Shift, Ctrl or Alt the key goes on to the line edit.
  if (searchKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // The key is taken even when the button is disabled or hidden; it then does nothing, rather
    // than passing on to the parent.
    event->accept();
    if (FButton->isEnabled() && FButton->isVisibleTo(this))
      emit ButtonClick();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TButtonEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  PlaceButton();
}

void TButtonEdit::PlaceButton() {
  // The button fills the right end of the frame; the text stops short of it.
  const int frame = 2;
  // A height of 24 gives a square of 20 that starts 22 from the right edge; a very low edit still
  // gets a button 16 wide.
  const int side = qMax(16, height() - 2 * frame);
  FButton->setGeometry(width() - side - frame, frame, side, height() - 2 * frame);
  setTextMargins(0, 0, side, 0);
}

} // namespace platform
