/*
 * Does arithmetic one key at a time and shows it in a modal dialog. The number being typed is text
 * in FEntry, the running result is FAccumulator, and FPending is the operator between them; Apply
 * folds the entry into the result. Buttons and keyboard both go through the dialog's Press, which
 * hands the key to the calculator and refreshes the display. OK and Enter press '=' first and
 * close the dialog unless the calculation failed.
 */
#include "platform/ui/calculator.h"

#include "platform/data/number_format.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace platform {

TCalculator::TCalculator(double start) : FAccumulator(std::isfinite(start) ? start : 0) {
}

double TCalculator::Value() const {
  if (FFailed)
    return 0;
  // Follows the display: the entry while there is one, otherwise the running result.
  if (FEntry.isEmpty())
    return FAccumulator;
  double value = 0;
  return TryParseNumberText(FEntry.toStdString(), value) ? value : 0;
}

QString TCalculator::Display() const {
  if (FFailed)
    return "Erro";
  if (!FEntry.isEmpty())
    return FEntry;
  // Stopping at 14 decimals hides binary rounding: 0.1 + 0.2 shows as 0,3.
  return QString::fromStdString(FormatFloat("0.##############", FAccumulator));
}

void TCalculator::Apply() {
  // Read before the entry is cleared. With nothing typed the operand is the result itself, so 5 +
  // = gives 10.
  const double operand = Value();
  switch (FPending) {
  case '+':
    FAccumulator += operand;
    break;
  case '-':
    FAccumulator -= operand;
    break;
  case '*':
    FAccumulator *= operand;
    break;
  case '/':
    if (operand == 0) {
      FFailed = true;
      break;
    }
    FAccumulator /= operand;
    break;
  default:
    // With no operator waiting, the operand simply becomes the result; this is how the first
    // number gets in.
    FAccumulator = operand;
    break;
  }
  // A result too large for a double fails in the same way as a division by zero.
  if (!std::isfinite(FAccumulator))
    FFailed = true;
  FEntry.clear();
}

void TCalculator::Press(char key) {
  // Handled before the failure test, as this key is the way out of a failure. It clears to 0, not
  // to the starting value.
  if (key == 'C') {
    *this = TCalculator();
    return;
  }
  if (FFailed)
    return;
  if (key >= '0' && key <= '9') {
    // A lone zero is replaced, so 0 then 7 reads 7 and not 07.
    if (FEntry == "0")
      FEntry.clear();
    if (FEntry.size() < 15)
      FEntry += QChar(key);
  } else if (key == ',') {
    if (FEntry.isEmpty())
      FEntry = "0";
    if (!FEntry.contains(','))
      FEntry += ',';
  } else if (key == '<') {
    // Does nothing when the entry is empty, so a computed result cannot be shortened.
    FEntry.chop(1);
  } else if (key == '~') {
    // The sign change applies to whatever is displayed, the result or the entry.
    if (FEntry.isEmpty())
      FAccumulator = -FAccumulator;
    else
      FEntry = FEntry.startsWith('-') ? FEntry.mid(1) : "-" + FEntry;
  } else if (key == '+' || key == '-' || key == '*' || key == '/') {
    // Works left to right: 2 + 3 * 4 = gives 20. An operator right after another just replaces it,
    // so 5 + - 3 = gives 2.
    if (!FEntry.isEmpty() || FPending == 0)
      Apply();
    FPending = key;
  } else if (key == '=') {
    Apply();
    // With no operator waiting, a number typed next replaces the result, while an operator carries
    // on from it.
    FPending = 0;
  }
}

TCalculatorDialog::TCalculatorDialog(QWidget* parent, double start)
    : QDialog(parent), FCalculator(start), FDisplay(new QLineEdit(this)) {
  setObjectName("Calculadora");
  setWindowTitle("Calculadora");
  FDisplay->setReadOnly(true);
  FDisplay->setAlignment(Qt::AlignRight);
  FDisplay->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QGridLayout(this);
  layout->addWidget(FDisplay, 0, 0, 1, 4);
  // One character per key, four to a row; the doubled '=' fills the last row.
  const char* rows[] = {"C<~/", "789*", "456-", "123+", "0,=="};
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 4; ++c) {
      const char key = rows[r][c];
      if (r == 4 && c == 3)
        break; // '=' spans two columns
      static const QMap<char, QString> captions = {
          {'<', "←"}, {'~', "±"}, {'*', "×"}, {'/', "÷"}, {'-', "−"}};
      auto* button = new QPushButton(captions.value(key, QString(QChar(key))), this);
      button->setObjectName(QString("Tecla_") + QChar(key));
      button->setAutoDefault(false);
      // Keys take no focus when clicked, so typing still reaches the dialog.
      button->setFocusPolicy(Qt::NoFocus);
      layout->addWidget(button, r + 1, c, 1, r == 4 && c == 2 ? 2 : 1);
      connect(button, &QPushButton::clicked, this, [this, key] { Press(key); });
    }
  }
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("BotaoOK");
  auto* cancel = new QPushButton("Cancelar", this);
  cancel->setObjectName("BotaoCancela");
  // A push button without auto-default ignores Enter, which then reaches keyPressEvent even when
  // this button has the focus.
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);
  layout->addWidget(ok, 6, 0, 1, 2);
  layout->addWidget(cancel, 6, 2, 1, 2);
  connect(ok, &QPushButton::clicked, this, [this] {
    // Completes a waiting operation, so that 2 + 3 followed by OK returns 5.
    Press('=');
    if (!FCalculator.Failed())
      accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  FDisplay->setText(FCalculator.Display());
}

void TCalculatorDialog::Press(char key) {
  FCalculator.Press(key);
  FDisplay->setText(FCalculator.Display());
}

void TCalculatorDialog::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Press('=');
    if (!FCalculator.Failed())
      accept();
    return;
  }
  if (event->key() == Qt::Key_Backspace) {
    Press('<');
    return;
  }
  if (event->key() == Qt::Key_Delete) {
    Press('C');
    return;
  }
  if (text.size() == 1 && QString("0123456789,.+-*/=").contains(text[0])) {
    // A point is taken as the decimal comma.
    Press(text[0] == '.' ? ',' : text[0].toLatin1());
    return;
  }
  QDialog::keyPressEvent(event); // Esc cancels
}

} // namespace platform
