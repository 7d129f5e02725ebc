#pragma once

// A number edit: shows its value with a display format (",0.00") while it does not have the focus, and
// the plain number ("1234,5") while it is being typed. Typing accepts a sign, digits and at most
// `DecimalPlaces` decimals after the comma; an empty text is 0. A button in the edit opens a pocket
// calculator starting from the value; its result, rounded to the decimal places, becomes the value.
// UI thread only.

#include <QLineEdit>

namespace platform {

class TCalcEdit : public QLineEdit {
  Q_OBJECT
public:
  TCalcEdit(QWidget* parent, const QString& name, int maxLength = 12);

  double Value() const;
  void SetValue(double value);

  // The display format (FormatFloat's grammar); an invalid one raises ENumberFormatError here.
  void SetDisplayFormat(const QString& format);
  QString DisplayFormat() const { return FDisplayFormat; }
  // Decimals that typing accepts (0 to 15).
  void SetDecimalPlaces(int places);
  int DecimalPlaces() const { return FDecimalPlaces; }

  // Opens the calculator (the button does); true when its result was taken.
  bool OpenCalculator();
  QAction* CalculatorAction() const { return FCalculatorAction; }

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void ShowValue();
  QString PlainText() const;

  double FValue = 0;
  QString FDisplayFormat = ",0.00";
  int FDecimalPlaces = 2;
  QAction* FCalculatorAction;
};

} // namespace platform
