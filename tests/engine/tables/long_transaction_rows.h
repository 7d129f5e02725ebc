#pragma once

// The rows of a long transaction on the cursor tests' table "stock" (data_cursor_fixture.h): codes in
// a scattered order and names that do not follow the codes, so that both indexes take keys all over
// their trees. Shared by the test and its second-process helper.

#include "tests/engine/tables/data_cursor_fixture.h"

#include <string>

namespace qorvan::test {

// Row k (0 <= k < count) of a long transaction whose codes are first .. first + count - 1; count must
// not be a multiple of 37.
inline StockRow LongTransactionRow(int32_t first, int32_t count, int32_t k) {
  const int32_t code = first + (k * 37) % count;
  return {code, "N" + std::to_string((code * 7919) % 100003), code % 50};
}

} // namespace qorvan::test
