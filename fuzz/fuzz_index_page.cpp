// Arbitrary bytes as index pages. The first four input bytes choose the index (key size, uniqueness,
// key compression, statistics) and the page size; the rest are the pages of one index, page 1 first,
// with page 1 as the root. Each page is unpacked alone (and, when it unpacks, packed again and compared),
// then the tree over them is verified, walked by a navigator, searched, changed and freed. Only the engine's
// own errors may come out, every page taken must be given back, and nothing may loop.

#include "engine/index/index_keys.h"
#include "engine/index/index_navigator.h"
#include "engine/index/index_page.h"
#include "engine/index/page_tree.h"
#include "engine/runtime/engine_error.h"
#include "tests/engine/index/memory_page_file.h"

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

// An index of one integer field whose keys are KeySize bytes, for the navigator's comparisons.
TIndexKeyDescription IntegerKeys(const TPageKeyAttributes& key, const TFieldDefinition& field) {
  TIndexDefinition definition;
  definition.KeySize = key.KeySize;
  definition.KeyUnique = key.KeyUnique;
  definition.KeyFieldCount = 1;
  definition.KeyFields[0] = 1;
  return TIndexKeyDescription(
      0, definition, [&field](uint16_t n) { return n == 1 ? &field : nullptr; }, 0);
}

constexpr int kMaxSteps = 20000; // 64 pages of at most 359 bytes hold far fewer entries

// Moves a navigator over the index: both ends, steps each way, ranks and a key. Every page it takes
// must be given back.
void Walk(test::TMemoryPageFile& file, const TPageKeyAttributes& key, int32_t total, const uint8_t* probe) {
  TFieldDefinition field;
  field.FieldNum = 1;
  field.DataType = dtInteger;
  field.DataSize = 4;
  const TIndexKeyDescription keys = IntegerKeys(key, field);
  TIndexNavigator nav(file);
  Try([&] {
    nav.SelectIndex(0, key, keys);
    nav.CalcRangeSequenceNumbers(total);
    nav.First();
    // No index of these pages holds kMaxSteps entries: a walk that gets there goes round a loop.
    int step = 0;
    for (; step < kMaxSteps && !nav.IsEmpty() && !nav.IsEOF(); ++step)
      nav.MoveBy(1);
    if (step == kMaxSteps)
      std::abort();
    nav.Last();
    for (step = 0; step < kMaxSteps && !nav.IsEmpty() && !nav.IsBOF(); ++step)
      nav.MoveBy(-1);
    if (step == kMaxSteps)
      std::abort();
    for (int32_t rank : {1, total / 2, total, total + 1})
      nav.SetToSequenceNumber(rank);
    nav.SetToKey(probe, true, false);
    nav.MoveBy(-2);
    nav.SetToKeyCounted(probe);
  });
  if (file.PagesInUse() != 0)
    std::abort();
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
  if (key.KeySize >= 5) // a not-null byte and the integer
    Walk(file, key, expected, probe.data());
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
