// Second-process command for the kept-memory switch, which is read once per process: a region taken
// and given back, answering the bytes then kept and whether the region is still mapped.

#include "engine/runtime/large_regions.h"
#include "tests/support/child_commands.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qorvan::test {
namespace child_large_regions {

const ChildCommand giveBack("large_region_give_back", [](const std::vector<std::string>&) {
  constexpr size_t kBytes = size_t{8} << 20;
  void* region = LargeRegions().allocate(kBytes, alignof(std::max_align_t));
  std::memset(region, 0x5a, kBytes);
  LargeRegions().deallocate(region, kBytes, alignof(std::max_align_t));
  const bool mapped = ::msync(region, kBytes, MS_ASYNC) == 0;
  return "kept " + std::to_string(LargeRegionsKeptBytes()) + (mapped ? " mapped" : " unmapped");
});

} // namespace child_large_regions
} // namespace qorvan::test
