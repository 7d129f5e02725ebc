/*
 * Sets up a right-aligned spin box; the range precedes the value, which is clamped to it.
 */
#include "platform/ui/spin_edit.h"

namespace platform {

TSpinEdit::TSpinEdit(QWidget* parent, const QString& name, int minimum, int maximum, int value)
    : QSpinBox(parent) {
  setObjectName(name);
  setRange(minimum, maximum);
  setValue(value);
  setAlignment(Qt::AlignRight);
}

} // namespace platform
