#pragma once

// A one-line edit with a search button inside its right end: the button (objectName: the edit's name
// and "_Botao") takes no focus, shows the hint as its tooltip, and a click on it, or F3 or F4 pressed
// in the edit, emits ButtonClick, where the form opens its look-up. The edit may take digits only, up
// to a number of them (a document or material number), or turn its text to upper case (a bar code).
// The button is a child of the edit; both are owned by the form through Qt parents. UI thread only.

#include <QLineEdit>

class QToolButton;

namespace platform {

class TButtonEdit : public QLineEdit {
  Q_OBJECT
public:
  TButtonEdit(QWidget* parent, const QString& name, const QString& hint = QString());

  // Typing and pasting take the digits 0-9 only, at most `digits` of them; 0 lifts the rule. Text set
  // by the program is not checked.
  void SetDigitsMask(int digits);
  // Text typed, pasted or set turns to upper case; the edit keeps room for as many capitals as its
  // length limit allows (set the limit first).
  void SetUpperCase();
  void SetHint(const QString& hint);
  QString Hint() const;
  QToolButton* Button() const { return FButton; }

  QString Text() const { return text(); }
  // True when the text is empty or blanks only.
  bool IsEmpty() const { return text().trimmed().isEmpty(); }
  // The whole number the text holds, blanks around it ignored; 0 when it holds none.
  int AsInteger() const;

signals:
  void ButtonClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void PlaceButton();

  QToolButton* FButton;
  bool FUpperCase = false;
};

} // namespace platform
