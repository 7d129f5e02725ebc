/*
 * Keeps a number in FValue and shows it as one of two texts, switched by the focus. Gaining the
 * focus rewrites the text from FValue as a plain number; losing it reads the text back and shows
 * it formatted. Value and SetValue follow the same split, and the calculator's result enters
 * through SetValue.
 */
#include "platform/ui/calc_edit.h"

#include "platform/data/number_format.h"
#include "platform/ui/calculator.h"
#include "platform/ui/painted_icon.h"
#include "platform/ui/text_room.h"

#include <QAction>
#include <QFocusEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <cmath>

namespace platform {

namespace {
QIcon CalculatorIcon() {
  return PaintedIcon([](QPainter& painter) {
    painter.setPen(Qt::darkGray);
    painter.drawRect(2, 1, 11, 13);
    painter.fillRect(4, 3, 8, 3, Qt::darkGray);
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 3; ++column)
        painter.fillRect(4 + column * 3, 8 + row * 3, 2, 2, Qt::darkGray);
  });
}
} // namespace

TCalcEdit::TCalcEdit(QWidget* parent, const QString& name, int maxLength)
    : QLineEdit(parent), FCalculatorAction(addAction(CalculatorIcon(), QLineEdit::TrailingPosition)) {
  setObjectName(name);
  FCalculatorAction->setObjectName(name + "_Calculadora");
  FCalculatorAction->setToolTip("Calculadora");
  connect(FCalculatorAction, &QAction::triggered, this, [this] { OpenCalculator(); });
  setAlignment(Qt::AlignRight);
  if (maxLength > 0)
    setMaxLength(maxLength);
  // Needed although FDecimalPlaces already starts at 2, because this call installs the validator.
  SetDecimalPlaces(2);
  ShowValue();
  // Room for the largest value, calculator button included.
  ReserveText(this, kLargestNumber);
}

double TCalcEdit::Value() const {
  // During typing FValue lags behind the text, so the text is parsed on each call; one that does
  // not parse gives the last stored value.
  if (!hasFocus())
    return FValue;
  double value = 0;
  return TryParseNumberText(text().toStdString(), value) ? value : FValue;
}

void TCalcEdit::SetValue(double value) {
  // Infinity and NaN are stored as 0.
  FValue = std::isfinite(value) ? value : 0;
  if (hasFocus())
    setText(PlainText());
  else
    ShowValue();
}

void TCalcEdit::SetDisplayFormat(const QString& format) {
  FormatFloat(format.toStdString(), 0); // refuse a bad format now, not at the next paint
  // Stored after the trial call, so a refused format leaves the old one in use.
  FDisplayFormat = format;
  if (!hasFocus())
    ShowValue();
}

void TCalcEdit::SetDecimalPlaces(int places) {
  FDecimalPlaces = qBound(0, places, 15);
  // 2 places give -?[\d.]*(,\d{0,2})?, which takes "1.234,5" with its grouping point; 0 places
  // leave no room for a comma.
  const QString decimals = FDecimalPlaces == 0 ? QString() : QString("(,\\d{0,%1})?").arg(FDecimalPlaces);
  setValidator(new QRegularExpressionValidator(QRegularExpression("-?[\\d.]*" + decimals), this));
}

bool TCalcEdit::OpenCalculator() {
  if (isReadOnly() || !isEnabled())
    return false;
  TCalculatorDialog calculator(this, Value());
  if (calculator.exec() != QDialog::Accepted || calculator.Failed())
    return false;
  // Rounded to the decimals the edit takes, halves away from zero.
  double value = 0;
  // Rounds by way of text: with 2 places the format is "0.00", so 1.239 is written as "1,24" and
  // parsed back as 1.24.
  const std::string places = FDecimalPlaces == 0 ? "0" : "0." + std::string(FDecimalPlaces, '0');
  if (!TryParseNumberText(FormatFloat(places, calculator.Value()), value))
    return false;
  SetValue(value);
  return true;
}

void TCalcEdit::focusInEvent(QFocusEvent* event) {
  // Set before the base handler, which selects the whole text when the focus comes by Tab; setting
  // it afterwards would drop that selection.
  setText(PlainText());
  QLineEdit::focusInEvent(event);
}

void TCalcEdit::focusOutEvent(QFocusEvent* event) {
  double value = 0;
  // A text that does not parse leaves FValue alone, and ShowValue then puts the old value back on
  // view.
  if (TryParseNumberText(text().toStdString(), value))
    FValue = value;
  ShowValue();
  QLineEdit::focusOutEvent(event);
}

void TCalcEdit::ShowValue() {
  setText(QString::fromStdString(FormatFloat(FDisplayFormat.toStdString(), FValue)));
}

QString TCalcEdit::PlainText() const {
  // Up to the accepted decimals, without grouping or trailing zeros.
  const std::string format = FDecimalPlaces == 0 ? "0" : "0." + std::string(FDecimalPlaces, '#');
  return QString::fromStdString(FormatFloat(format, FValue));
}

} // namespace platform
