#include "platform/ui/calc_edit.h"

#include "platform/data/number_format.h"

#include <QFocusEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <cmath>

namespace platform {

TCalcEdit::TCalcEdit(QWidget* parent, const QString& name, int maxLength) : QLineEdit(parent) {
  setObjectName(name);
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
