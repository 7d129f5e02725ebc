#pragma once

// Small pieces the application's windows build their layouts from. UI thread only.

#include <QLabel>
#include <QLineEdit>
#include <QString>

namespace quendor {

// A label showing `text`, found by tests under `name`.
inline QLabel* NamedLabel(QWidget* parent, const QString& name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

// Shows each character of `edit` as `mask` ("*" in the registers, "#" in the login and the password
// change), whatever the visual style.
inline void MaskPassword(QLineEdit* edit, QChar mask) {
  edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet(QString("lineedit-password-character: %1;").arg(mask.unicode()));
}

} // namespace quendor
