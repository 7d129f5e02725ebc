#pragma once

// Heap allocations on the calling thread. The tables test program replaces the global operator new
// (append_allocations_test.cpp) with one that counts its calls while gCountAllocations is set and
// passes each call on to the allocator it replaces.

#include <cstdint>

namespace qorvan::test {

extern thread_local bool gCountAllocations;
extern thread_local uint64_t gAllocationCount;

// Counts the allocations made while it lives.
class TAllocationCount {
public:
  TAllocationCount() : FStart(gAllocationCount) { gCountAllocations = true; }
  ~TAllocationCount() { gCountAllocations = false; }
  TAllocationCount(const TAllocationCount&) = delete;
  TAllocationCount& operator=(const TAllocationCount&) = delete;
  uint64_t Count() const { return gAllocationCount - FStart; }

private:
  uint64_t FStart;
};

} // namespace qorvan::test
