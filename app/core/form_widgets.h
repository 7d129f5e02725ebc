#pragma once

// Small pieces the application's windows build their layouts from. UI thread only.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextBlock>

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

// Fills a read-only note with `lines`, each centred.
inline void SetCentredLines(QPlainTextEdit* memo, const QStringList& lines) {
  memo->setReadOnly(true);
  memo->setPlainText(lines.join('\n'));
  for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
    QTextCursor cursor(block);
    QTextBlockFormat format = block.blockFormat();
    format.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(format);
  }
}

} // namespace quendor
