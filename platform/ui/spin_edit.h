#pragma once

// A whole-number spin edit with a range; typing outside the range is refused by the box itself.

#include <QSpinBox>

namespace platform {

class TSpinEdit : public QSpinBox {
  Q_OBJECT
public:
  TSpinEdit(QWidget* parent, const QString& name, int minimum, int maximum, int value);
};

} // namespace platform
