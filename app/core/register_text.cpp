/*
 * Trims by moving two indexes inward, and builds number formats by appending zeros.
 */
#include "app/core/register_text.h"

#include <algorithm>

namespace quendor {

QString TrimControl(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text[first].unicode() <= 32)
    ++first;
  // Text of blanks alone leaves both indexes equal, so the result is empty.
  while (last > first && text[last - 1].unicode() <= 32)
    --last;
  return text.mid(first, last - first);
}

// With ",0." and 2 the result is ",0.00"; a negative count adds no zeros.
QString DecimalsFormat(const QString& prefix, int places) {
  return prefix + QString(std::max(places, 0), '0');
}

} // namespace quendor
