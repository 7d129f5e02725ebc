// Reports on the pages of an index: the dump as text and the space statistics.

#include "engine/index/page_tree.h"
#include "engine/tables/index_maintenance.h"

#include <functional>
#include <set>

namespace qorvan {

namespace {

// Any type besides the three named takes the combined heading, so the result is never null.
const char* PageHeading(uint8_t pageType) {
  switch (pageType) {
  case ptRoot:
    return "\r\n\r\nRoot Page # ";
  case ptInternal:
    return "\r\n\r\nInternal Page # ";
  case ptExternal:
    return "\r\n\r\nExternal Page # ";
  default:
    return "\r\n\r\nRoot/External Page # ";
  }
}

// Visits every page of the tree at `root` once, parents before children, stopping at the deepest level
// a tree can have; a page that cannot be read is left out with its subtree.
void WalkPages(TIndexFile& file, uint8_t indexPos, int32_t root,
               const std::function<void(const TPage&)>& visit) {
  // Page numbers already met: a damaged child number that points back up the tree or into another
  // branch would otherwise repeat pages or go in circles.
  std::set<int32_t> seen;
  std::function<void(int32_t, int)> walk = [&](int32_t number, int depth) {
    if (depth > kMaxIndexLevels || !seen.insert(number).second)
      return;
    // The children are collected first and walked after `page` has left its scope, so this walk
    // holds no reference to a parent while it is down in a subtree.
    std::vector<int32_t> children;
    try {
      TPageRef page(file, file.GetPage(indexPos, number));
      // A page the cache holds for another index (a damaged child number) has keys of another size.
      if (page->KeySize() != file.KeyAttributes(indexPos).KeySize)
        return;
      // Runs inside the try: an exception from the visitor also ends this page and its subtree,
      // while what the visitor had already added stays.
      visit(*page);
      // Only on these pages do the entries lead to further pages; elsewhere the numbers are those
      // of table records and must not be followed. Entries count from 1.
      if (page->IsRootOrInternal())
        for (int k = 1; k <= page->NumberOfKeys(); ++k)
          children.push_back(page->GetRecordNumber(k));
    } catch (const std::exception&) {
      return;
    }
    for (const int32_t child : children)
      walk(child, depth + 1);
  };
  // A root of 0 is an index without pages: the visitor is never called, so the dump is empty and
  // the statistics stay zero.
  if (root != 0)
    walk(root, 1);
}

} // namespace

std::string TIndexMaintenance::DumpIndex(uint8_t indexPos) {
  std::string text;
  const int32_t root = FIndex.GetRootPageNumber(indexPos);
  const uint16_t keySize = FIndex.KeyAttributes(indexPos).KeySize;
  const std::string rule(30, '=');
  WalkPages(FIndex, indexPos, root, [&](const TPage& page) {
    text += PageHeading(page.PageType()) + std::to_string(page.Number());
    text += "\r\n" + rule;
    text += "\r\nKey Count: " + std::to_string(page.NumberOfKeys());
    text += "\r\nTotal Page Size: " + std::to_string(page.CompressedSize());
    text += "\r\n" + rule + "\r\n";
    for (int k = 1; k <= page.NumberOfKeys(); ++k) {
      const uint8_t* key = page.GetKey(k);
      size_t length = 0;
      // A key is printed up to its first zero byte and never past the key size: bytes 01 41 42 00
      // add three bytes, and a key that starts with zero adds none.
      while (length < keySize && key[length] != 0)
        ++length;
      text.append(reinterpret_cast<const char*>(key), length);
      text += "\r\n\r\nRow/Page Pointer: " + std::to_string(page.GetRecordNumber(k)) + "\r\n\r\n";
    }
  });
  return text;
}

TIndexSpaceStats TIndexMaintenance::GetIndexSpaceStats(uint8_t indexPos) {
  TIndexSpaceStats stats;
  WalkPages(FIndex, indexPos, FIndex.GetRootPageNumber(indexPos), [&](const TPage& page) {
    const int32_t keys = page.NumberOfKeys();
    if (page.IsLeaf()) {
      ++stats.ExternalCount;
      // A compressed leaf counts with its compressed size, any other with its keys and 4 bytes for
      // each: 50 keys of 20 bytes give 1200. Pages above the leaves take 8 bytes a key, so the
      // same keys give 1400 there.
      stats.ExternalSpace +=
          page.KeyCompressionType() != kcNone ? page.CompressedSize() : keys * (page.KeySize() + 4);
      // Counted on leaves only, as the entries of upper pages point at pages and would inflate the
      // number of keys.
      stats.KeyCount += keys;
    } else {
      ++stats.InternalCount;
      stats.InternalSpace += keys * (page.KeySize() + 8);
    }
  });
  return stats;
}

TIndexSpaceStats TIndexMaintenance::GetIndexFreeSpaceStats(uint8_t indexPos) {
  TIndexSpaceStats stats;
  WalkPages(FIndex, indexPos, FIndex.GetRootPageNumber(indexPos), [&](const TPage& page) {
    const int32_t keys = page.NumberOfKeys();
    const int32_t size = static_cast<int32_t>(page.BufferSize());
    if (page.IsLeaf()) {
      ++stats.ExternalCount;
      // The compressed size counts only when the leaf holds more keys than MaximumKeys; up to that
      // number its room is reckoned as if uncompressed. With a 4096-byte buffer, 100 keys of 20
      // bytes leave 4096 - 2400 = 1696.
      stats.ExternalSpace += page.KeyCompressionType() != kcNone && keys > page.MaximumKeys()
                                 ? size - page.CompressedSize()
                                 : size - keys * (page.KeySize() + 4);
    } else {
      ++stats.InternalCount;
      stats.InternalSpace += size - keys * (page.KeySize() + 8);
    }
  });
  return stats;
}

} // namespace qorvan
