/*
 * Resizes byte buffers on request and rounds counts up to a step without overflowing.
 */
#include "engine/os/resize_buffer.h"

#include <limits>
#include <new>

namespace qorvan {

void ResizeBuffer(int64_t new_size, std::vector<uint8_t>& buffer, bool shrink) {
  if (new_size <= 0) {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(buffer);
    return;
  }
  const auto size = static_cast<uint64_t>(new_size);
  if (size > buffer.max_size())
    throw std::bad_alloc();
  if (size > buffer.size()) {
    buffer.resize(size, 0);
  } else if (size < buffer.size() && shrink) {
    std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size)).swap(buffer);
  }
}

int64_t RoundUpToMultiple(int64_t count, int64_t step) {
  if (step <= 0)
    return count;
  int64_t rest = count % step;
  if (rest == 0)
    return count;
  // Negative counts round towards zero, which is up.
  if (rest < 0)
    return count - rest;
  // For 10 and step 4, rest is 2 and gap 2, giving 12; -10 would have returned -8 above.
  int64_t gap = step - rest;
  if (count > std::numeric_limits<int64_t>::max() - gap)
    return count;
  return count + gap;
}

} // namespace qorvan
