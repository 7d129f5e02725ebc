#include "platform/ui/text_edit.h"

#include <QLocale>

namespace platform {

TTextEdit::TTextEdit(QWidget* parent, const QString& name, int maxLength, bool upperCase)
    : QLineEdit(parent), UpperCase_(upperCase) {
  setObjectName(name);
  if (maxLength > 0)
    setMaxLength(maxLength);
  if (UpperCase_)
    connect(this, &QLineEdit::textChanged, this, &TTextEdit::ToUpper);
}

void TTextEdit::ToUpper(const QString& text) {
  const QString upper = QLocale(QLocale::Portuguese, QLocale::Brazil).toUpper(text);
  if (upper == text)
    return;
  const int cursor = cursorPosition();
  setText(upper); // cut to maxLength when upper case is longer
  setCursorPosition(qMin(cursor, this->text().size()));
}

} // namespace platform
