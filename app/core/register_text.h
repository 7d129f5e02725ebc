#pragma once

// Text rules the register controllers share. Pure functions, any thread.

#include <QString>

namespace quendor {

// `text` without the characters of code 32 or less at both ends (blanks and control characters), the
// trimming by which a register decides that an input was left empty.
QString TrimControl(const QString& text);

// `prefix` (",0." or "###,##0.") followed by `places` zeros: the display format of a quantity or a value
// with the decimals of the settings.
QString DecimalsFormat(const QString& prefix, int places);

} // namespace quendor
