// Arbitrary bytes as index pages. The first four input bytes choose the index (key size, uniqueness,
// key compression, statistics) and the page size; the rest are the pages of one index, page 1 first,
// with page 1 as the root. Each page is unpacked alone (and, when it unpacks, packed again and compared),
// then the tree over them is verified, searched, changed and freed. Only the engine's own errors may
// come out, every page taken must be given back, and nothing may loop.

#include "engine/core/engine_error.h"
#include "engine/tables/index_page.h"
#include "engine/tables/page_tree.h"
#include "tests/engine/tables/memory_page_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace qorvan;

namespace {

// Unpacks one block; a page that unpacks must pack to a block that unpacks to the same entries.
void RoundTrip(const TPageKeyAttributes& key, uint32_t pageSize, const uint8_t* block) {
  TPage page(pageSize - kPageHeaderSize);
  page.Initialize(key);
  // A data page is raw bytes with no entries to compare.
  if (!page.Read(block, pageSize) || page.PageType() == ptData)
    return;
  std::vector<uint8_t> packed(pageSize);
  TPage copy(pageSize - kPageHeaderSize);
  copy.Initialize(key);
  page.Write(packed.data(), packed.size());
  if (!copy.Read(packed.data(), packed.size()) || copy.NumberOfKeys() != page.NumberOfKeys())
    std::abort();
  for (int k = 1; k <= page.NumberOfKeys(); ++k)
    if (std::memcmp(page.GetKey(k), copy.GetKey(k), key.KeySize) != 0 ||
        page.GetRecordNumber(k) != copy.GetRecordNumber(k))
      std::abort();
}

template <typename Action> void Try(Action action) {
  try {
    action();
  } catch (const EQORVANEngineError&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4)
    return 0;
  TPageKeyAttributes key;
  key.KeySize = static_cast<uint16_t>(1 + data[0] % 40);
  key.KeyUnique = (data[1] & 1) != 0;
  key.KeyCompressionType = static_cast<uint8_t>((data[1] >> 1) & 3);
  key.NoKeyStatistics = (data[1] & 8) != 0;
  const uint32_t pageSize = kPageHeaderSize + 2 * (key.KeySize + 9) + 8 * (data[2] % 32);
  const int32_t pageCount = std::min<int32_t>(64, static_cast<int32_t>((size - 4) / pageSize));
  const int32_t expected = data[3];
  data += 4;

  test::TMemoryPageFile file(pageSize, key);
  for (int32_t n = 1; n <= pageCount; ++n) {
    TPage& page = file.AppendPage(0);
    file.PutPage(page);
    std::memcpy(file.Block(n).data(), data + size_t(n - 1) * pageSize, pageSize);
    RoundTrip(key, pageSize, file.Block(n).data());
  }
  file.Drop();
  file.SetRootPageNumber(0, pageCount > 0 ? 1 : 0);
  file.SetMaxPages(pageCount + 8);

  const uint16_t keySize = key.KeySize;
  TIndexPageTree tree(file, 0, key, [keySize](const uint8_t* a, const uint8_t* b) {
    const int c = std::memcmp(a, b, keySize);
    return (c > 0) - (c < 0);
  });
  std::vector<uint8_t> probe(key.KeySize, 0x41);
  if (pageCount > 0)
    tree.VerifyIndexPages(1, nullptr, expected, 1000);
  Try([&] { tree.IndexKeyExists(probe.data()); });
  Try([&] { tree.InsertIndexKey(probe.data(), 7); });
  Try([&] { tree.DeleteIndexKey(probe.data()); });
  if (file.PagesInUse() != 0)
    std::abort();
  Try([&] { tree.FreeIndexPages(file.GetRootPageNumber(0)); });
  if (file.PagesInUse() != 0)
    std::abort();
  return 0;
}
