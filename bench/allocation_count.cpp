/*
 * Counts heap allocations from C++ and SQLite in one shared atomic counter. The replaced operator
 * new forms go through Allocate, while SQLite's requests pass through wrappers that forward to the
 * methods saved in gSqliteDefault. Releases are not counted.
 */
#include "bench/allocation_count.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace qorvan::bench {
namespace {

std::atomic<uint64_t> gAllocations{0};

void* Allocate(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory, so an empty request asks
  // for one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}

sqlite3_mem_methods gSqliteDefault{};

void* SqliteMalloc(int size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return gSqliteDefault.xMalloc(size);
}

// A resize counts as one allocation even if the block stays where it is.
void* SqliteRealloc(void* p, int size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return gSqliteDefault.xRealloc(p, size);
}

} // namespace

uint64_t AllocationCount() {
  return gAllocations.load(std::memory_order_relaxed);
}

bool CountSqliteAllocations() {
  // Must run once only: before SQLite starts, a second call would save the wrappers as the
  // defaults and they would recurse.
  if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &gSqliteDefault) != SQLITE_OK)
    return false;
  sqlite3_mem_methods counted = gSqliteDefault;
  counted.xMalloc = SqliteMalloc;
  counted.xRealloc = SqliteRealloc;
  return sqlite3_config(SQLITE_CONFIG_MALLOC, &counted) == SQLITE_OK;
}

} // namespace qorvan::bench

// The replaced global allocation functions; the aligned forms keep the library's own.
void* operator new(std::size_t size) {
  return qorvan::bench::Allocate(size);
}

void* operator new[](std::size_t size) {
  return qorvan::bench::Allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // Allocate reports failure by throwing; this form must return null instead.
  try {
    return qorvan::bench::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return qorvan::bench::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete[](void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
