#pragma once

// The pocket calculator behind a calculator edit's button. TCalculator is the arithmetic, fed one key
// at a time as a pocket calculator is (left to right, no precedence); TCalculatorDialog shows it as a
// small modal window whose OK hands the display's value back. UI thread only.

#include <QDialog>
#include <QString>

class QLineEdit;

namespace platform {

class TCalculator {
public:
  explicit TCalculator(double start = 0);

  // Keys: '0'..'9', ',' (decimal comma), '+', '-', '*', '/', '=', 'C' (clear), '<' (back space),
  // '~' (change sign). Other keys are ignored. After a division by zero the display reads "Erro" until C.
  void Press(char key);
  QString Display() const;
  bool Failed() const { return FFailed; }
  // The display's value (0 after a failure).
  double Value() const;

private:
  void Apply();

  QString FEntry; // the number being typed; empty when the display shows FAccumulator
  double FAccumulator = 0;
  char FPending = 0; // the operation waiting for its second operand
  bool FFailed = false;
};

class TCalculatorDialog : public QDialog {
  Q_OBJECT
public:
  TCalculatorDialog(QWidget* parent, double start);
  double Value() const { return FCalculator.Value(); }
  bool Failed() const { return FCalculator.Failed(); }

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void Press(char key);

  TCalculator FCalculator;
  QLineEdit* FDisplay;
};

} // namespace platform
