#include "platform/ui/text_edit.h"

#include "platform/ui/text_room.h"

#include <QLocale>

namespace platform {

TTextEdit::TTextEdit(QWidget* parent, const QString& name, int maxLength, bool upperCase)
    : QLineEdit(parent), FUpperCase(upperCase) {
  setObjectName(name);
  if (maxLength > 0) {
    setMaxLength(maxLength);
    // A layout never makes the edit too narrow for the longest value it takes.
    ReserveCharacters(this, maxLength);
  }
  if (FUpperCase)
    KeepUpperCase(this);
}

void KeepUpperCase(QLineEdit* edit) {
  const auto toUpper = [edit](const QString& text) {
    const QString upper = QLocale(QLocale::Portuguese, QLocale::Brazil).toUpper(text);
    if (upper == text)
      return;
    const int cursor = edit->cursorPosition();
    edit->setText(upper); // cut to maxLength when upper case is longer
    edit->setCursorPosition(qMin(cursor, edit->text().size()));
  };
  QObject::connect(edit, &QLineEdit::textChanged, edit, toUpper);
  toUpper(edit->text());
}

} // namespace platform
