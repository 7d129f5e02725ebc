#include "platform/ui/calc_edit.h"

#include "platform/data/number_format.h"
#include "platform/ui/calculator.h"
#include "platform/ui/painted_icon.h"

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
    : QLineEdit(parent), CalculatorAction_(addAction(CalculatorIcon(), QLineEdit::TrailingPosition)) {
  setObjectName(name);
  CalculatorAction_->setObjectName(name + "_Calculadora");
  CalculatorAction_->setToolTip("Calculadora");
  connect(CalculatorAction_, &QAction::triggered, this, [this] { OpenCalculator(); });
  setAlignment(Qt::AlignRight);
  if (maxLength > 0)
    setMaxLength(maxLength);
  SetDecimalPlaces(2);
  ShowValue();
}

double TCalcEdit::Value() const {
  if (!hasFocus())
    return Value_;
  double value = 0;
  return TryParseNumberText(text().toStdString(), value) ? value : Value_;
}

void TCalcEdit::SetValue(double value) {
  Value_ = std::isfinite(value) ? value : 0;
  if (hasFocus())
    setText(PlainText());
  else
    ShowValue();
}

void TCalcEdit::SetDisplayFormat(const QString& format) {
  FormatFloat(format.toStdString(), 0); // refuse a bad format now, not at the next paint
  DisplayFormat_ = format;
  if (!hasFocus())
    ShowValue();
}

void TCalcEdit::SetDecimalPlaces(int places) {
  DecimalPlaces_ = qBound(0, places, 15);
  const QString decimals = DecimalPlaces_ == 0 ? QString() : QString("(,\\d{0,%1})?").arg(DecimalPlaces_);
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
  const std::string places = DecimalPlaces_ == 0 ? "0" : "0." + std::string(DecimalPlaces_, '0');
  if (!TryParseNumberText(FormatFloat(places, calculator.Value()), value))
    return false;
  SetValue(value);
  return true;
}

void TCalcEdit::focusInEvent(QFocusEvent* event) {
  setText(PlainText());
  QLineEdit::focusInEvent(event);
}

void TCalcEdit::focusOutEvent(QFocusEvent* event) {
  double value = 0;
  if (TryParseNumberText(text().toStdString(), value))
    Value_ = value;
  ShowValue();
  QLineEdit::focusOutEvent(event);
}

void TCalcEdit::ShowValue() {
  setText(QString::fromStdString(FormatFloat(DisplayFormat_.toStdString(), Value_)));
}

QString TCalcEdit::PlainText() const {
  // Up to the accepted decimals, without grouping or trailing zeros.
  const std::string format = DecimalPlaces_ == 0 ? "0" : "0." + std::string(DecimalPlaces_, '#');
  return QString::fromStdString(FormatFloat(format, Value_));
}

} // namespace platform
