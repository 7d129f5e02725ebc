#pragma once

// Text rules the register controllers share. Pure functions, any thread.

#include <QString>

namespace quendor {

// `text` without the characters of code 32 or less at both ends (blanks and control characters), the
// trimming by which a register decides that an input was left empty.
QString TrimControl(const QString& text);

} // namespace quendor
