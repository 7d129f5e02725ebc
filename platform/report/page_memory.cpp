#include "platform/report/page_memory.h"

#include "engine/runtime/large_regions.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace platform {

// Blocks are carved one after the other out of regions that grow as the report does.
TPageMemory::TPageMemory() : FBlocks(64 * 1024, &qorvan::LargeRegions()) {
}

void* TPageMemory::do_allocate(size_t bytes, size_t alignment) {
  return FBlocks.allocate(bytes, alignment);
}

namespace {

bool SameBytes(const TDrawShape& a, const TDrawShape& b) {
  uint64_t left[sizeof a / 8], right[sizeof b / 8];
  std::memcpy(left, &a, sizeof a);
  std::memcpy(right, &b, sizeof b);
  uint64_t differ = 0;
  for (size_t i = 0; i < sizeof a / 8; ++i)
    differ |= left[i] ^ right[i];
  return differ == 0;
}

} // namespace

const TDrawShape* TPageMemory::Shape(const TDrawShape& shape) {
  uint64_t words[sizeof shape / 8];
  std::memcpy(words, &shape, sizeof shape);
  uint64_t hash = 0;
  for (uint64_t word : words)
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
  const TDrawShape*& kept = FShapes[hash >> (64 - kKeptShapeBits)];
  if (kept == nullptr || !SameBytes(*kept, shape))
    kept = new (FBlocks.allocate(sizeof shape, alignof(TDrawShape))) TDrawShape(shape);
  return kept;
}

const char* TPageMemory::Text(std::string_view text) {
  if (text.empty())
    return nullptr;
  if (text.size() > UINT32_MAX - sizeof(uint32_t))
    throw std::length_error("a report text of 4 GB or more");
  const auto length = static_cast<uint32_t>(text.size());
  auto* copy = static_cast<char*>(FBlocks.allocate(sizeof length + length, 2));
  std::memcpy(copy, &length, sizeof length);
  std::memcpy(copy + sizeof length, text.data(), length);
  return copy;
}

std::shared_ptr<TPageMemory> NewPageMemory() {
  return std::make_shared<TPageMemory>();
}

} // namespace platform
