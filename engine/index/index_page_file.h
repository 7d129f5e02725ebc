#pragma once

// What the index page tree needs of the file that holds its pages: numbered pages taken from a cache
// and given back in pairs, the header fields of the free page chain, the root page of each index,
// and the file's own errors. The index file implements it over the buffer cache; tests may serve
// pages from memory.

#include "engine/index/index_page.h"

#include <cstdint>
#include <string>

namespace qorvan {

class TIndexPageFile {
public:
  virtual ~TIndexPageFile() = default;

  // Bytes of a page after its header (IndexPageSize - 13).
  virtual uint32_t PageBufferSize() const = 0;

  // The cached page `pageNumber`, read for the index at `indexPos` when not cached, in use until
  // PutPage. A number outside 1 .. NextEndingPage - 1, or a page that does not unpack, raises the
  // file's corruption error (8965).
  virtual TPage& GetPage(uint8_t indexPos, int32_t pageNumber) = 0;
  // GetPage for a page its parent counts `keysBelow` leaf entries under (0: no count): a file that
  // reads pages from disk may read first only what a leaf of that many entries takes, and the rest
  // when the page turns out to need it.
  virtual TPage& GetChildPage(uint8_t indexPos, int32_t pageNumber, int32_t /*keysBelow*/) {
    return GetPage(indexPos, pageNumber);
  }
  // A zeroed page appended at NextEndingPage (which then rises by one), in use until PutPage.
  // Raises 9479 when the file may not grow.
  virtual TPage& AppendPage(uint8_t indexPos) = 0;
  // Gives a page back; a dirty page is queued for writing.
  virtual void PutPage(TPage& page) = 0;
  // A count that moves whenever a cached page may have changed (a page read, a changed page given back,
  // the cache dropped, a root replaced): while it stands still, a copy taken of a cached page is still
  // what the cache holds.
  virtual uint64_t ContentStamp() const = 0;

  // Header fields: the first free page (0 = none), the number the next appended page gets, and the
  // root page of the index at each position (0 = empty index). Setters mark the header dirty.
  virtual int32_t GetNextFreePage() const = 0;
  virtual void SetNextFreePage(int32_t value) = 0;
  virtual int32_t GetNextEndingPage() const = 0;
  virtual int32_t GetRootPageNumber(uint8_t indexPos) const = 0;
  virtual void SetRootPageNumber(uint8_t indexPos, int32_t value) = 0;

  // 8965 ("Index page buffers corrupt in the table '%s'") with the table's name.
  [[noreturn]] virtual void BufferCorruptError() = 0;
  // 9479 ("The table '%s' is full and cannot contain any more data") with the table's name.
  [[noreturn]] virtual void TableFullError() = 0;
  // 9729 ("Duplicate key found in the index '%s' of the table '%s'") with the index's name.
  [[noreturn]] virtual void KeyViolationError(const std::string& indexName) = 0;
};

} // namespace qorvan
