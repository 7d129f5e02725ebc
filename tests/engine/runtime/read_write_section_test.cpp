/*
 * Runs two writer and two reader threads over one section that guards two plain counters. Readers
 * must find the counters equal, and no increment may be lost.
 */
#include "engine/runtime/read_write_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qorvan {
namespace read_write_section_test {

// Writers update a pair of plain counters that readers check for a torn state.
TEST(ReadWriteSection, WritersExcludeReaders) {
  TReadWriteSection section;
  int64_t first = 0, second = 0;
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) {
        if (t < 2) {
          section.BeginWrite(0);
          // Between the two increments the counters differ, say 5 and 4, so a reader let in here
          // would set torn.
          ++first;
          ++second;
          section.EndWrite();
        } else {
          section.BeginRead(0);
          if (first != second)
            torn = true;
          section.EndRead();
        }
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_FALSE(torn.load());
  // Two writers with 3000 rounds each; the joins above make this read without the section valid.
  EXPECT_EQ(first, 6000);
  // With nothing held, ending a read or a write reports false.
  EXPECT_FALSE(section.EndRead());
  EXPECT_FALSE(section.EndWrite());
}

} // namespace read_write_section_test
} // namespace qorvan
