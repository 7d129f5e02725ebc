#pragma once

// TForm080, the presentation window ("Apresentação"): the product title, its requirements and its
// maker, without border or title bar. Shown modally at start when no login is asked for and by the
// "Sobre ..." action; the caller positions it. Esc or BKclose close it. UI thread only.

#include <QDialog>

namespace quendor {

class TForm080 : public QDialog {
  Q_OBJECT
public:
  explicit TForm080(QWidget* parent);
};

} // namespace quendor
