#include "engine/index/index_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qorvan {
namespace index_page_test {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& text) {
  Bytes bytes;
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '|')
      digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

constexpr uint32_t kPageSize = 1024;
constexpr uint32_t kBufferSize = kPageSize - kPageHeaderSize;

// Builds a page of the given type holding `keys` with record (or child) numbers 7, 8, 9 ... and lower-key
// counts 100, 101, ..., keeping the compression upkeep as the tree does.
TPage MakePage(const TPageKeyAttributes& attributes, uint8_t type, const std::vector<Bytes>& keys) {
  TPage page(kBufferSize);
  page.Initialize(attributes);
  page.SetPageType(type);
  int counter = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    page.InsertKey(keys[i].data(), counter);
    page.SetRecordNumber(counter, static_cast<int32_t>(7 + i));
    page.SetLowerKeyCount(counter, static_cast<int32_t>(100 + i));
    page.UpdateCompressedSize(counter, true, false);
  }
  return page;
}

// A page's bytes followed by zeros up to the page size.
Bytes Padded(Bytes bytes) {
  bytes.resize(kPageSize, 0);
  return bytes;
}

Bytes Packed(TPage& page) {
  Bytes block(kPageSize, 0xEE);
  page.Write(block.data(), block.size());
  return block;
}

// Non-unique keys of 9 bytes: 5 key bytes, then the record ID suffix (the second one all zeros).
const std::vector<Bytes> kNonUniqueKeys = {Hex("0141420000 80000001"), Hex("0141430000 00000000"),
                                           Hex("0141430700 80000002")};
const std::vector<Bytes> kUniqueKeys = {Hex("014142000000"), Hex("014142050000")};

struct PackCase {
  const char* name;
  TPageKeyAttributes attributes;
  uint8_t type;
  const std::vector<Bytes>* keys;
  std::string expected; // header, then entries
};

TEST(IndexPage, PacksEachCompressionTypeToExactBytesAndReadsThemBack) {
  const PackCase cases[] = {
      {"leaf, no compression",
       {9, false, kcNone, false},
       ptRootExternal,
       &kNonUniqueKeys,
       "03 0300 00000000 00000000 0000 | 014142000080000001 07000000 | 014143000000000000 08000000 |"
       " 014143070080000002 09000000"},
      {"leaf, duplicate bytes",
       {9, false, kcDuplicateByte, false},
       ptExternal,
       &kNonUniqueKeys,
       "02 0300 00000000 00000000 2500 | 00 014142000080000001 07000000 | 02 43000000000000 08000000 |"
       " 03 070080000002 09000000"},
      {"leaf, trailing bytes keep the record ID suffix",
       {9, false, kcTrailingByte, false},
       ptExternal,
       &kNonUniqueKeys,
       "02 0300 00000000 00000000 2500 | 02 014142 80000001 07000000 | 02 014143 00000000 08000000 |"
       " 01 01414307 80000002 09000000"},
      {"leaf, full",
       {9, false, kcFull, false},
       ptExternal,
       &kNonUniqueKeys,
       "02 0300 00000000 00000000 2300 | 00 02 014142 80000001 07000000 | 02 02 43 00000000 08000000 |"
       " 03 01 07 80000002 09000000"},
      {"unique leaf, full",
       {6, true, kcFull, false},
       ptExternal,
       &kUniqueKeys,
       "02 0200 00000000 00000000 1000 | 00 03 014142 07000000 | 03 02 05 08000000"},
      {"internal page with counts, never compressed",
       {6, true, kcFull, false},
       ptInternal,
       &kUniqueKeys,
       "01 0200 00000000 00000000 0000 | 014142000000 07000000 64000000 | 014142050000 08000000 65000000"},
      {"root without key statistics",
       {6, true, kcFull, true},
       ptRoot,
       &kUniqueKeys,
       "00 0200 00000000 00000000 0000 | 014142000000 07000000 | 014142050000 08000000"},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPage page = MakePage(c.attributes, c.type, *c.keys);
    const Bytes block = Packed(page);
    const Bytes expected = Hex(c.expected);
    ASSERT_EQ(Bytes(block.begin(), block.begin() + expected.size()), expected);
    EXPECT_EQ(Bytes(block.begin() + expected.size(), block.end()), Bytes(kPageSize - expected.size(), 0));
    EXPECT_FALSE(page.IsDirty());

    TPage back(kBufferSize);
    back.Initialize(c.attributes);
    ASSERT_TRUE(back.Read(block.data(), block.size()));
    ASSERT_EQ(back.NumberOfKeys(), c.keys->size());
    EXPECT_EQ(back.CompressedSize(), page.CompressedSize());
    for (int k = 1; k <= back.NumberOfKeys(); ++k) {
      EXPECT_EQ(Bytes(back.GetKey(k), back.GetKey(k) + c.attributes.KeySize), (*c.keys)[k - 1]);
      EXPECT_EQ(back.GetRecordNumber(k), 6 + k);
      EXPECT_EQ(back.GetDuplicateCount(k), page.GetDuplicateCount(k));
      EXPECT_EQ(back.GetTrailingCount(k), page.GetTrailingCount(k));
    }
  }
}

// Pages whose entries lie at a fixed stride on disk are held as read: reads answer from those bytes,
// and header changes and changes of entries work on them in place, so nothing is ever unpacked and
// the page writes what a page built with the same entries writes.
TEST(IndexPage, FixedStridePagesAreReadAndChangedInPlace) {
  struct Case {
    const char* name;
    TPageKeyAttributes attributes;
    uint8_t type;
    const std::vector<Bytes>* keys;
    int32_t total; // TotalLowerKeyCount
  };
  const Case cases[] = {
      {"leaf", {9, false, kcNone, false}, ptExternal, &kNonUniqueKeys, 3},
      {"internal page with counts", {6, true, kcFull, false}, ptInternal, &kUniqueKeys, 100 + 101},
      {"root without key statistics", {6, true, kcNone, true}, ptRoot, &kUniqueKeys, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPage built = MakePage(c.attributes, c.type, *c.keys);
    const Bytes block = Packed(built);
    int64_t unpacked = 0;
    TPage page(kBufferSize);
    page.SetUnpackCounter(&unpacked);
    page.Initialize(c.attributes);
    ASSERT_TRUE(page.Read(block.data(), block.size()));
    EXPECT_TRUE(page.Packed());
    const int n = static_cast<int>(c.keys->size());
    for (int k = 1; k <= n; ++k) {
      EXPECT_EQ(Bytes(page.GetKey(k), page.GetKey(k) + c.attributes.KeySize), (*c.keys)[k - 1]);
      EXPECT_EQ(page.GetRecordNumber(k), 6 + k);
      EXPECT_EQ(page.GetLowerKeyCount(k), built.GetLowerKeyCount(k));
      EXPECT_EQ(page.GetPageKeyCount(k), built.GetPageKeyCount(k));
    }
    EXPECT_EQ(page.TotalLowerKeyCount(), c.total);
    TPage copy(kBufferSize);
    copy.Copy(page);
    EXPECT_EQ(copy.GetRecordNumber(n), 6 + n);
    EXPECT_EQ(Packed(copy), block);

    page.SetRightNumber(0x0A0B0C0D);
    page.SetPageType(c.type == ptExternal ? ptRootExternal : c.type == ptInternal ? ptRoot : ptInternal);
    built.SetRightNumber(0x0A0B0C0D);
    built.SetPageType(page.PageType());
    EXPECT_EQ(Packed(page), Packed(built));

    // Changes of every kind, the same on both pages.
    for (TPage* p : {&page, &built}) {
      int last = n;
      p->DeleteKey(last);
      int front = 0;
      p->InsertKey((*c.keys)[0].data(), front);
      p->SetRecordNumber(front, 0x11223344);
      p->SetLowerKeyCount(front, 0x55);
      p->IncLowerKeyCount(2);
      p->UpdateKey((*c.keys)[n - 1].data(), 2);
    }
    EXPECT_TRUE(page.Packed());
    EXPECT_EQ(unpacked, 0) << "a change works on the bytes as read";
    EXPECT_EQ(page.GetRecordNumber(1), 0x11223344);
    EXPECT_EQ(page.GetLowerKeyCount(2), built.GetLowerKeyCount(2));
    EXPECT_EQ(Packed(page), Packed(built));
  }
}

// A model of a page's entries and the block the format gives for them: header, then each entry's
// key, record or child number and, on internal pages with statistics, its lower-key count.
struct ModelEntry {
  Bytes Key;
  int32_t Number = 0;
  int32_t Count = 0;
};

Bytes ModelBlock(uint8_t type, int32_t left, int32_t right, bool counts,
                 const std::vector<ModelEntry>& entries) {
  Bytes block(kPageSize, 0);
  block[0] = type;
  const auto put16 = [&](size_t at, uint32_t v) {
    block[at] = uint8_t(v);
    block[at + 1] = uint8_t(v >> 8);
  };
  const auto put32 = [&](size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
      block[at + i] = uint8_t(uint32_t(v) >> (8 * i));
  };
  put16(1, uint32_t(entries.size()));
  put32(3, left);
  put32(7, right);
  size_t at = kPageHeaderSize;
  for (const ModelEntry& e : entries) {
    std::memcpy(block.data() + at, e.Key.data(), e.Key.size());
    at += e.Key.size();
    put32(at, e.Number);
    at += 4;
    if (counts) {
      put32(at, e.Count);
      at += 4;
    }
  }
  return block;
}

// Random entry sets changed in place (inserts, deletes, key, record and count changes, halves moved
// to a sibling as a split does, root and non-root types) write exactly the block the format gives for
// the entries, and read back to the same entries.
TEST(IndexPage, PagesChangedInPlaceWriteTheFormatsBytesForRandomEntrySets) {
  std::mt19937 random(12);
  const TPageKeyAttributes kinds[] = {{7, true, kcNone, false},
                                      {12, false, kcNone, false},
                                      {5, true, kcFull, true},
                                      {9, false, kcDuplicateByte, false}};
  int checked = 0;
  for (const TPageKeyAttributes& attributes : kinds) {
    for (const uint8_t type : {ptExternal, ptInternal, ptRootExternal, ptRoot}) {
      const bool leaf = type == ptExternal || type == ptRootExternal;
      if (leaf && attributes.KeyCompressionType != kcNone)
        continue; // compressed leaves are packed on write: covered above
      const bool counts = !leaf && !attributes.NoKeyStatistics;
      SCOPED_TRACE(std::to_string(attributes.KeySize) + " type " + std::to_string(type));
      const auto randomKey = [&] {
        Bytes key(attributes.KeySize);
        for (uint8_t& b : key)
          b = uint8_t(random() % 4 == 0 ? 0 : random());
        return key;
      };
      for (int round = 0; round < 20; ++round) {
        std::vector<ModelEntry> model(random() % 40);
        for (ModelEntry& e : model)
          e = {randomKey(), int32_t(random()), int32_t(random() % 100000)};
        TPage page(kBufferSize);
        page.Initialize(attributes);
        const int32_t left = int32_t(random() % 50), right = int32_t(random() % 50);
        const Bytes start = ModelBlock(type, left, right, counts, model);
        ASSERT_TRUE(page.Read(start.data(), start.size()));
        for (int step = 0; step < 60; ++step) {
          const int n = int(model.size());
          switch (random() % 5) {
          case 0: { // insert after a random position, while the page has room
            if (n >= page.MaximumKeys())
              break;
            int at = n == 0 ? 0 : int(random() % (n + 1));
            const ModelEntry e{randomKey(), int32_t(random()), int32_t(random() % 1000)};
            model.insert(model.begin() + at, e);
            page.InsertKey(e.Key.data(), at);
            page.SetRecordNumber(at, e.Number);
            page.SetLowerKeyCount(at, e.Count);
            break;
          }
          case 1:
            if (n > 0) {
              int at = 1 + int(random() % n);
              model.erase(model.begin() + (at - 1));
              page.DeleteKey(at);
            }
            break;
          case 2:
            if (n > 0) {
              const int at = 1 + int(random() % n);
              model[at - 1].Key = randomKey();
              page.UpdateKey(model[at - 1].Key.data(), at);
              model[at - 1].Number = int32_t(random());
              page.SetRecordNumber(at, model[at - 1].Number);
            }
            break;
          case 3:
            if (n > 0) {
              const int at = 1 + int(random() % n);
              page.IncLowerKeyCount(at);
              if (counts)
                ++model[at - 1].Count;
            }
            break;
          case 4:
            if (n >= 2) { // a split: the upper half to an empty page and back to the left
              TPage sibling(kBufferSize);
              sibling.Initialize(attributes);
              const int moved = n / 2;
              page.MoveEntriesTo(sibling, n - moved + 1, moved, 0);
              sibling.SetPageType(type);
              ASSERT_EQ(page.NumberOfKeys(), n - moved);
              ASSERT_EQ(sibling.GetRecordNumber(1), model[n - moved].Number);
              sibling.MoveEntriesTo(page, 1, moved, page.NumberOfKeys());
              page.ReleaseSpareRoom();
            }
            break;
          }
          ASSERT_EQ(page.NumberOfKeys(), model.size());
        }
        ASSERT_TRUE(page.Packed());
        Bytes written(kPageSize, 0xEE);
        page.Write(written.data(), written.size());
        const Bytes expected = ModelBlock(type, left, right, counts, model);
        ASSERT_EQ(written, expected);
        TPage back(kBufferSize);
        back.Initialize(attributes);
        ASSERT_TRUE(back.Read(written.data(), written.size()));
        for (int k = 1; k <= back.NumberOfKeys(); ++k) {
          ASSERT_EQ(Bytes(back.GetKey(k), back.GetKey(k) + attributes.KeySize), model[k - 1].Key);
          ASSERT_EQ(back.GetLowerKeyCount(k), leaf ? 1 : counts ? model[k - 1].Count : 0);
        }
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 20 * 12);
}

// A page left holding one entry more than fits (an insertion that failed before its split) is written
// short, whole entries only, and its block is refused when read back rather than spilling over.
TEST(IndexPage, OverflowedPageIsWrittenShortAndRefusedWhenRead) {
  const TPageKeyAttributes attributes{6, true, kcNone, false};
  TPage page(kBufferSize);
  page.Initialize(attributes);
  page.SetPageType(ptExternal);
  const int fits = page.MaximumKeys();
  int counter = 0;
  for (int k = 0; k <= fits; ++k) {
    const Bytes key = Hex("0000000000 00");
    page.InsertKey(key.data(), counter);
    page.SetRecordNumber(counter, k + 1);
  }
  ASSERT_TRUE(page.PageDataOverflowed());
  const Bytes block = Packed(page);
  const size_t end = kPageHeaderSize + size_t(fits) * 10;
  EXPECT_EQ(block[end - 4], uint8_t(fits)) << "the last entry that fits is written";
  EXPECT_EQ(Bytes(block.begin() + end, block.end()), Bytes(kPageSize - end, 0));
  TPage back(kBufferSize);
  back.Initialize(attributes);
  EXPECT_FALSE(back.Read(block.data(), block.size()));
}

// A page that changes between leaf and internal keeps its keys and numbers in the new layout.
TEST(IndexPage, ChangingBetweenLeafAndInternalKeepsTheEntries) {
  const TPageKeyAttributes attributes{6, true, kcNone, false};
  TPage page = MakePage(attributes, ptExternal, kUniqueKeys);
  page.SetPageType(ptInternal);
  page.SetLowerKeyCount(1, 40);
  page.SetLowerKeyCount(2, 2);
  EXPECT_EQ(Packed(page), Padded(Hex("01 0200 00000000 00000000 0000 | 014142000000 07000000 28000000 |"
                                     " 014142050000 08000000 02000000")));
  page.SetPageType(ptRootExternal);
  EXPECT_EQ(Packed(page), Padded(Hex("03 0200 00000000 00000000 0000 | 014142000000 07000000 |"
                                     " 014142050000 08000000")));
}

// A compressed leaf has no fixed stride on disk: it is unpacked when read, and counted.
TEST(IndexPage, CompressedLeavesAreUnpackedWhenRead) {
  TPage built = MakePage({9, false, kcFull, false}, ptExternal, kNonUniqueKeys);
  const Bytes block = Packed(built);
  int64_t unpacked = 0;
  TPage page(kBufferSize);
  page.SetUnpackCounter(&unpacked);
  page.Initialize(built.KeyAttributes());
  ASSERT_TRUE(page.Read(block.data(), block.size()));
  EXPECT_FALSE(page.Packed());
  EXPECT_EQ(unpacked, 1);
  EXPECT_EQ(page.GetDuplicateCount(3), built.GetDuplicateCount(3));
}

TEST(IndexPage, EmptyPageIsWrittenAsItsHeaderOnly) {
  TPage page(kBufferSize);
  page.Initialize({9, false, kcFull, false});
  page.SetPageType(ptExternal);
  page.SetLeftNumber(3);
  page.SetRightNumber(0x01020304);
  const Bytes block = Packed(page);
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 13), Hex("02 0000 03000000 04030201 0000"));
  EXPECT_EQ(Bytes(block.begin() + 13, block.end()), Bytes(kBufferSize, 0));
}

TEST(IndexPage, SharedPrefixIsCappedAt254) {
  Bytes first(300, 'x'), second(300, 'x');
  first.push_back(1);
  second.push_back(2);
  TPage page = MakePage({301, true, kcDuplicateByte, false}, ptExternal, {first, second});
  EXPECT_EQ(page.GetDuplicateCount(1), 0);
  EXPECT_EQ(page.GetDuplicateCount(2), 254);
  EXPECT_EQ(page.CompressedSize(), (301 + 5) + (301 - 254 + 5));
  const Bytes block = Packed(page);
  TPage back(kBufferSize);
  back.Initialize(page.KeyAttributes());
  ASSERT_TRUE(back.Read(block.data(), block.size()));
  EXPECT_EQ(Bytes(back.GetKey(2), back.GetKey(2) + 301), second);
}

TEST(IndexPage, CapacityAndCountsFollowThePageType) {
  TPage internal = MakePage({6, true, kcNone, false}, ptInternal, kUniqueKeys);
  EXPECT_EQ(internal.MaximumKeys(), kBufferSize / (6 + 8));
  EXPECT_EQ(internal.TotalLowerKeyCount(), 100 + 101);
  EXPECT_EQ(internal.GetPageKeyCount(1), 0);
  EXPECT_EQ(internal.GetPageKeyCount(2), 100);
  TPage noStatistics = MakePage({6, true, kcNone, true}, ptInternal, kUniqueKeys);
  EXPECT_EQ(noStatistics.MaximumKeys(), kBufferSize / (6 + 4));
  EXPECT_EQ(noStatistics.GetLowerKeyCount(1), 0) << "no counts are kept without statistics";

  TPage leaf = MakePage({6, true, kcNone, false}, ptExternal, kUniqueKeys);
  EXPECT_EQ(leaf.MaximumKeys(), kBufferSize / (6 + 4));
  EXPECT_EQ(leaf.GetLowerKeyCount(1), 1);
  EXPECT_EQ(leaf.GetLowerKeyCount(2), 1);
  EXPECT_EQ(leaf.GetPageKeyCount(1), 0);
  EXPECT_EQ(leaf.TotalLowerKeyCount(), 2);

  int counter = 2;
  leaf.DeleteKey(counter);
  EXPECT_EQ(counter, 1) << "deleting the last entry leaves the counter on the new last one";
  leaf.DeleteKey(counter);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(leaf.NumberOfKeys(), 0);
  EXPECT_EQ(leaf.GetRecordNumber(1), 0);
}

// A descent adds up the lower-key counts before the child it takes: every prefix of a page with
// more entries than one step of the sum takes, and counts whose sum wraps as damaged ones may.
TEST(IndexPage, KeyCountsBeforeEachEntrySumEveryCountBeforeIt) {
  const int32_t counts[] = {5, 0, 70000, 1, 2, 3, 0x7FFFFFF0, 0x20, 9, 11, -4};
  const int n = static_cast<int>(std::size(counts));
  TPage page(kBufferSize);
  page.Initialize({4, true, kcNone, false});
  page.SetPageType(ptInternal);
  int counter = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t key[4] = {0, 0, 0, static_cast<uint8_t>(i + 1)};
    page.InsertKey(key, counter);
    page.SetRecordNumber(counter, i + 7);
    page.SetLowerKeyCount(counter, counts[i]);
  }
  ASSERT_EQ(page.NumberOfKeys(), n);
  uint32_t expected = 0;
  for (int k = 1; k <= n + 1; ++k) {
    EXPECT_EQ(page.GetPageKeyCount(k), static_cast<int32_t>(expected)) << "before entry " << k;
    if (k <= n)
      expected += static_cast<uint32_t>(counts[k - 1]);
  }
  EXPECT_EQ(page.TotalLowerKeyCount(), static_cast<int32_t>(expected));
}

// Every way a block can claim more than it holds, or D and T bytes beyond the key, is refused.
TEST(IndexPage, DamagedBlocksAreRefused) {
  const TPageKeyAttributes full{9, false, kcFull, false};
  TPage good = MakePage(full, ptExternal, kNonUniqueKeys);
  const Bytes packed = Packed(good);
  TPage plain = MakePage({9, false, kcNone, false}, ptExternal, kNonUniqueKeys);
  const Bytes plainPacked = Packed(plain);

  struct Damage {
    const char* name;
    const Bytes* block;
    TPageKeyAttributes attributes;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  const size_t second = 13 + 13; // the second entry of the fully compressed page
  const Damage damages[] = {
      {"page type", &packed, full, 0, {9}},
      {"count beyond an uncompressed page", &plainPacked, {9, false, kcNone, false}, 1, {0x4E, 0}},
      {"count beyond a compressed page", &packed, full, 1, {0xFF, 0x7F}},
      {"count just past the packed entries", &packed, full, 1, {4, 0}},
      {"D beyond the key", &packed, full, second, {10}},
      {"T beyond the key", &packed, full, second + 1, {10}},
      {"D and T together beyond the key", &packed, full, second, {5, 5}},
      {"T reaching into the record ID", &packed, full, second, {2, 4}},
      {"compressed size not matching the entries", &packed, full, 11, {0x24, 0}},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    Bytes block = *d.block;
    std::memcpy(block.data() + d.offset, d.bytes.data(), d.bytes.size());
    TPage page(kBufferSize);
    page.Initialize(d.attributes);
    EXPECT_FALSE(page.Read(block.data(), block.size()));
    EXPECT_EQ(page.NumberOfKeys(), 0);
  }
  TPage page(kBufferSize);
  page.Initialize(full);
  EXPECT_FALSE(page.Read(packed.data(), kPageSize - 1)) << "a block shorter than a page";
}

// The kept sum of counts before an entry follows every change to the entries before it: asked at the
// same position after each change, it equals the sum counted afresh.
TEST(IndexPage, KeptCountSumFollowsEveryChangeBeforeIt) {
  const TPageKeyAttributes attributes{6, true, kcNone, false};
  std::vector<Bytes> keys;
  for (uint8_t i = 0; i < 6; ++i)
    keys.push_back(Bytes{1, 0x41, i, 0, 0, 0});
  const Bytes low{1, 0x40, 0, 0, 0, 0};
  TPage other = MakePage(attributes, ptInternal, {low});
  other.SetLowerKeyCount(1, 1000);
  struct Case {
    const char* name;
    std::function<void(TPage&)> change;
  };
  const Case cases[] = {
      {"count set before", [](TPage& p) { p.SetLowerKeyCount(2, 7); }},
      {"count raised before", [](TPage& p) { p.IncLowerKeyCount(1); }},
      {"count lowered before", [](TPage& p) { p.DecLowerKeyCount(2); }},
      {"count at the position raised", [](TPage& p) { p.IncLowerKeyCount(3); }},
      {"count after the position set", [](TPage& p) { p.SetLowerKeyCount(5, 9); }},
      {"entry inserted in front",
       [&](TPage& p) {
         int at = 0;
         p.InsertKey(low.data(), at);
         p.SetLowerKeyCount(at, 50);
       }},
      {"entry deleted before",
       [](TPage& p) {
         int at = 1;
         p.DeleteKey(at);
       }},
      {"entries moved away",
       [](TPage& p) {
         TPage target(kBufferSize);
         target.Initialize(p.KeyAttributes());
         p.MoveEntriesTo(target, 1, 2, 0);
       }},
      {"entry moved in", [&](TPage& p) { other.MoveEntriesTo(p, 1, 1, 0); }},
      {"read from a block",
       [&](TPage& p) {
         TPage source = MakePage(attributes, ptInternal, keys);
         source.SetLowerKeyCount(1, 900);
         Bytes block = Packed(source);
         ASSERT_TRUE(p.Read(block.data(), block.size()));
       }},
      {"copied",
       [&](TPage& p) {
         TPage source = MakePage(attributes, ptInternal, keys);
         source.SetLowerKeyCount(1, 800);
         p.Copy(source);
       }},
      {"made a leaf and back",
       [](TPage& p) {
         p.SetPageType(ptExternal);
         p.SetPageType(ptInternal);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    other = MakePage(attributes, ptInternal, {low});
    other.SetLowerKeyCount(1, 1000);
    TPage page = MakePage(attributes, ptInternal, keys);
    ASSERT_EQ(page.KeyCountBefore(3), 100 + 101);
    c.change(page);
    ASSERT_GE(page.NumberOfKeys(), 3);
    EXPECT_EQ(page.KeyCountBefore(3), page.GetPageKeyCount(3));
    EXPECT_EQ(page.KeyCountBefore(3), page.GetPageKeyCount(3)) << "asked again";
  }
}

// A page is read from the leading bytes BytesRead names: garbage behind them changes nothing, and a
// leaf's share is what LeafBytesOnDisk gives for its entries. Anything without a fixed stride, or a
// header not in view, takes the whole block.
TEST(IndexPage, PagesAreReadFromTheLeadingBytesTheirEntriesTake) {
  struct TCase {
    const char* name;
    TPageKeyAttributes attributes;
    uint8_t type;
    size_t bytes; // BytesRead of the written block
  };
  const std::vector<TCase> cases{
      {"leaf", {9, false, kcNone, false}, ptExternal, kPageHeaderSize + 3 * 13},
      {"root leaf", {9, false, kcNone, false}, ptRootExternal, kPageHeaderSize + 3 * 13},
      {"internal page with counts", {9, false, kcNone, false}, ptInternal, kPageHeaderSize + 3 * 17},
      {"root without statistics", {9, false, kcNone, true}, ptRoot, kPageHeaderSize + 3 * 13},
      {"compressed leaf", {9, false, kcFull, false}, ptExternal, kPageSize},
  };
  for (const TCase& c : cases) {
    TPage page = MakePage(c.attributes, c.type, kNonUniqueKeys);
    const Bytes block = Packed(page);
    EXPECT_EQ(TPage::BytesRead(block.data(), kPageSize, kPageSize, c.attributes), c.bytes) << c.name;
    EXPECT_EQ(TPage::BytesRead(block.data(), kPageHeaderSize - 1, kPageSize, c.attributes), kPageSize)
        << c.name;
    if (c.type == ptExternal) {
      EXPECT_EQ(TPage::LeafBytesOnDisk(3, c.attributes),
                c.attributes.KeyCompressionType == kcNone ? c.bytes : 0)
          << c.name;
    }
    Bytes dirty = block;
    std::fill(dirty.begin() + static_cast<std::ptrdiff_t>(c.bytes), dirty.end(), 0xAB);
    TPage read(kBufferSize);
    read.Initialize(c.attributes);
    ASSERT_TRUE(read.Read(dirty.data(), dirty.size())) << c.name;
    EXPECT_EQ(Packed(read), block) << c.name;
  }
  const TPageKeyAttributes plain{9, false, kcNone, false};
  EXPECT_EQ(TPage::LeafBytesOnDisk(0, plain), 0u);
  EXPECT_EQ(TPage::LeafBytesOnDisk(-4, plain), 0u);
  // A count the block cannot hold names the whole block; Read then refuses it.
  TPage leaf = MakePage(plain, ptExternal, kNonUniqueKeys);
  Bytes block = Packed(leaf);
  block[kPageNumberOfKeysOffset] = 0xFF;
  block[kPageNumberOfKeysOffset + 1] = 0x7F;
  EXPECT_EQ(TPage::BytesRead(block.data(), kPageSize, kPageSize, plain), kPageSize);
}

} // namespace index_page_test
} // namespace qorvan

namespace qorvan {
namespace index_page_test {

// An entry put after the last one in a single step leaves the page as the general steps do (insert,
// number, count, compression upkeep, and their undoing when the page overflows): the same bytes
// written, the same packed size, and the same entry found to be one too many.
TEST(IndexPage, AppendingAnEntryMakesThePageTheGeneralStepsMake) {
  std::mt19937 random(29);
  const TPageKeyAttributes kinds[] = {{9, false, kcFull, false},           {9, true, kcFull, false},
                                      {20, false, kcDuplicateByte, false}, {12, true, kcTrailingByte, false},
                                      {30, false, kcNone, false},          {6, true, kcNone, true},
                                      {300, true, kcFull, false}};
  for (const TPageKeyAttributes& attributes : kinds) {
    for (const uint8_t type : {ptExternal, ptInternal, ptRootExternal, ptRoot}) {
      SCOPED_TRACE("key " + std::to_string(attributes.KeySize) + " compression " +
                   std::to_string(attributes.KeyCompressionType) + " type " + std::to_string(type));
      // Keys of few byte values, so that they share leading bytes and end in zeros, some past 254.
      std::vector<Bytes> keys(400, Bytes(attributes.KeySize));
      for (Bytes& key : keys)
        for (size_t b = 0; b < key.size(); ++b)
          key[b] = b < 270 && random() % 2 == 0 ? 0x41 : uint8_t(random() % 3 == 0 ? 0 : random() % 3);
      std::sort(keys.begin(), keys.end());
      TPage stepped(kBufferSize), appended(kBufferSize);
      for (TPage* page : {&stepped, &appended}) {
        page->Initialize(attributes);
        page->SetPageType(type);
      }
      size_t taken = 0;
      for (; taken < keys.size(); ++taken) {
        const int32_t number = int32_t(7 + taken), count = int32_t(100 + taken);
        int counter = stepped.NumberOfKeys();
        stepped.InsertKey(keys[taken].data(), counter);
        stepped.SetRecordNumber(counter, number);
        stepped.SetLowerKeyCount(counter, count);
        stepped.UpdateCompressedSize(counter, true, false);
        const bool overflowed = stepped.PageDataOverflowed();
        if (overflowed) {
          stepped.UpdateCompressedSize(counter, false, false);
          stepped.DeleteKey(counter);
        }
        ASSERT_EQ(appended.AppendEntry(keys[taken].data(), number, count), !overflowed) << "entry " << taken;
        if (overflowed)
          break;
      }
      ASSERT_LT(taken, keys.size()) << "the page never filled up";
      EXPECT_EQ(appended.NumberOfKeys(), stepped.NumberOfKeys());
      EXPECT_EQ(appended.CompressedSize(), stepped.CompressedSize());
      EXPECT_TRUE(appended.IsDirty());
      EXPECT_EQ(Packed(appended), Packed(stepped));
    }
  }
}

} // namespace index_page_test
} // namespace qorvan
