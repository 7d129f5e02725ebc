/*
 * Takes byte-range locks through TEngineFile, repeating a refused try a bounded number of times.
 * LockRangeWithRetries insists on one range, while LockSlotWithRetries draws afresh for each try,
 * so two sessions that met on one byte will probably part on the next.
 */
#include "engine/core/lock_regions.h"

#include <chrono>
#include <random>
#include <thread>

namespace qorvan {

namespace {

void SleepMs(int32_t waitMs) {
  if (waitMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
}

} // namespace

uint16_t DrawLockSlot() {
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> distribution(0, kMaxLockSlot);
  // Slot 0 would make SlotOffset give the byte just before the area, which belongs to something
  // else.
  const int slot = distribution(generator);
  return static_cast<uint16_t>(slot == 0 ? 1 : slot);
}

bool LockRangeWithRetries(TEngineFile& file, int32_t retries, int32_t waitMs, int64_t length, int64_t start) {
  int32_t failures = 0;
  while (!file.LockRegion(start, length, true)) {
    // With retries 2 there are three tries and two waits; with 0 a single try and no wait.
    if (++failures > retries)
      return false;
    SleepMs(waitMs);
  }
  return true;
}

bool LockSlotWithRetries(TEngineFile& file, uint16_t& slot, int32_t retries, int32_t waitMs,
                         int64_t areaStart, const std::function<void()>& beforeWait) {
  int32_t failures = 0;
  for (;;) {
    const uint16_t drawn = DrawLockSlot();
    if (file.LockRegion(SlotOffset(areaStart, drawn), 1, true)) {
      slot = drawn;
      return true;
    }
    if (++failures > retries)
      return false;
    if (failures == 1 && beforeWait)
      beforeWait();
    SleepMs(waitMs);
  }
}

} // namespace qorvan
