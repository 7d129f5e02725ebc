#pragma once

// TForm020, "Histórico das Últimas Correções e Modificações": the release notes, newest first, in a
// read-only memo. Esc closes it. UI thread only.

#include <QDialog>
#include <QPlainTextEdit>

namespace quendor {

class TForm020 : public QDialog {
  Q_OBJECT
public:
  explicit TForm020(QWidget* parent);

  QPlainTextEdit* Memo1;
};

} // namespace quendor
