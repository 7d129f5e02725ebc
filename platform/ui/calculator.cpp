#include "platform/ui/calculator.h"

#include "platform/data/number_format.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace platform {

TCalculator::TCalculator(double start) : Accumulator_(std::isfinite(start) ? start : 0) {
}

double TCalculator::Value() const {
  if (Failed_)
    return 0;
  if (Entry_.isEmpty())
    return Accumulator_;
  double value = 0;
  return TryParseNumberText(Entry_.toStdString(), value) ? value : 0;
}

QString TCalculator::Display() const {
  if (Failed_)
    return "Erro";
  if (!Entry_.isEmpty())
    return Entry_;
  return QString::fromStdString(FormatFloat("0.##############", Accumulator_));
}

void TCalculator::Apply() {
  const double operand = Value();
  switch (Pending_) {
  case '+':
    Accumulator_ += operand;
    break;
  case '-':
    Accumulator_ -= operand;
    break;
  case '*':
    Accumulator_ *= operand;
    break;
  case '/':
    if (operand == 0) {
      Failed_ = true;
      break;
    }
    Accumulator_ /= operand;
    break;
  default:
    Accumulator_ = operand;
    break;
  }
  if (!std::isfinite(Accumulator_))
    Failed_ = true;
  Entry_.clear();
}

void TCalculator::Press(char key) {
  if (key == 'C') {
    *this = TCalculator();
    return;
  }
  if (Failed_)
    return;
  if (key >= '0' && key <= '9') {
    if (Entry_ == "0")
      Entry_.clear();
    if (Entry_.size() < 15)
      Entry_ += QChar(key);
  } else if (key == ',') {
    if (Entry_.isEmpty())
      Entry_ = "0";
    if (!Entry_.contains(','))
      Entry_ += ',';
  } else if (key == '<') {
    Entry_.chop(1);
  } else if (key == '~') {
    if (Entry_.isEmpty())
      Accumulator_ = -Accumulator_;
    else
      Entry_ = Entry_.startsWith('-') ? Entry_.mid(1) : "-" + Entry_;
  } else if (key == '+' || key == '-' || key == '*' || key == '/') {
    if (!Entry_.isEmpty() || Pending_ == 0)
      Apply();
    Pending_ = key;
  } else if (key == '=') {
    Apply();
    Pending_ = 0;
  }
}

TCalculatorDialog::TCalculatorDialog(QWidget* parent, double start)
    : QDialog(parent), Calculator_(start), Display_(new QLineEdit(this)) {
  setObjectName("Calculadora");
  setWindowTitle("Calculadora");
  Display_->setReadOnly(true);
  Display_->setAlignment(Qt::AlignRight);
  Display_->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QGridLayout(this);
  layout->addWidget(Display_, 0, 0, 1, 4);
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
      button->setFocusPolicy(Qt::NoFocus);
      layout->addWidget(button, r + 1, c, 1, r == 4 && c == 2 ? 2 : 1);
      connect(button, &QPushButton::clicked, this, [this, key] { Press(key); });
    }
  }
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("BotaoOK");
  auto* cancel = new QPushButton("Cancelar", this);
  cancel->setObjectName("BotaoCancela");
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);
  layout->addWidget(ok, 6, 0, 1, 2);
  layout->addWidget(cancel, 6, 2, 1, 2);
  connect(ok, &QPushButton::clicked, this, [this] {
    Press('=');
    if (!Calculator_.Failed())
      accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  Display_->setText(Calculator_.Display());
}

void TCalculatorDialog::Press(char key) {
  Calculator_.Press(key);
  Display_->setText(Calculator_.Display());
}

void TCalculatorDialog::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Press('=');
    if (!Calculator_.Failed())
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
    Press(text[0] == '.' ? ',' : text[0].toLatin1());
    return;
  }
  QDialog::keyPressEvent(event); // Esc cancels
}

} // namespace platform
