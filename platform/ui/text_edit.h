#pragma once

// A one-line text edit with an optional upper-case rule (typed and pasted text, and text set by the
// program, turn to upper case as Brazilian Portuguese writes it) and a length limit in characters, which
// also sets its least width: the edit shows a value of that many characters whole.

#include <QLineEdit>

namespace platform {

class TTextEdit : public QLineEdit {
  Q_OBJECT
public:
  // `maxLength` 0 means no limit beyond the line edit's own.
  TTextEdit(QWidget* parent, const QString& name, int maxLength = 0, bool upperCase = false);

  bool UpperCase() const { return FUpperCase; }

private:
  bool FUpperCase;
};

// Turns the text of `edit` to upper case now and whenever it changes (typed, pasted or set), the
// cursor staying where it was. The kit's edits with an upper-case option share it.
void KeepUpperCase(QLineEdit* edit);

} // namespace platform
