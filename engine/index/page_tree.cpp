// Page access, the free page chain and the search within one page, shared by every tree operation.

#include "engine/index/page_tree.h"

#include <cstdlib>
#include <utility>

namespace qorvan {

TPageRef& TPageRef::operator=(TPageRef&& other) noexcept {
  if (this != &other) {
    Release();
    FFile = other.FFile;
    FPage = other.FPage;
    other.FPage = nullptr;
  }
  return *this;
}

void TPageRef::Release() {
  if (FPage) {
    TPage* page = FPage;
    FPage = nullptr;
    FFile->PutPage(*page);
  }
}

TIndexPageTree::TIndexPageTree(TIndexPageFile& file, uint8_t indexPos, const TPageKeyAttributes& key,
                               TKeyCompare compare)
    : FFile(file), FIndexPos(indexPos), FKey(key), FCompare(std::move(compare)) {
}

TPageRef TIndexPageTree::GetPage(int32_t pageNumber) {
  return TPageRef(FFile, FFile.GetPage(FIndexPos, pageNumber));
}

// A page cached for another index (a damaged child number leads to it) holds entries of another key
// size: every key the tree reads of it, compared over this index's key size, would run past them.
TPageRef TIndexPageTree::GetRootPage() {
  TPageRef root = GetPage(FFile.GetRootPageNumber(FIndexPos));
  const uint8_t type = root->PageType();
  if ((type != ptRoot && type != ptRootExternal) || root->NumberOfKeys() == 0 ||
      root->KeySize() != FKey.KeySize)
    FFile.BufferCorruptError();
  return root;
}

TPageRef TIndexPageTree::GetChildPage(const TPage& parent, int keyCounter) {
  if (keyCounter < 1 || keyCounter > parent.NumberOfKeys())
    FFile.BufferCorruptError();
  TPageRef child = GetPage(parent.GetRecordNumber(keyCounter));
  const uint8_t type = child->PageType();
  if ((type != ptInternal && type != ptExternal) || child->NumberOfKeys() == 0 ||
      child->KeySize() != FKey.KeySize)
    FFile.BufferCorruptError();
  return child;
}

// Takes the head of the free page chain, or appends a page when the chain is empty. A page taken
// from the chain must be free (no keys) and name a next free page inside the file, so a damaged or
// looping chain is reported instead of handing out a page that is in use.
TPageRef TIndexPageTree::AllocatePage() {
  const int32_t freePage = FFile.GetNextFreePage();
  TPageRef page;
  if (freePage != 0) {
    page = GetPage(freePage);
    const int32_t next = page->RightNumber();
    if (page->NumberOfKeys() != 0 || next < 0 || next >= FFile.GetNextEndingPage() || next == freePage)
      FFile.BufferCorruptError();
    FFile.SetNextFreePage(next);
  } else {
    page = TPageRef(FFile, FFile.AppendPage(FIndexPos));
  }
  page->Initialize(FKey);
  page->MarkDirty();
  return page;
}

void TIndexPageTree::FreePage(TPage& page) {
  page.SetNumberOfKeys(0);
  page.CalcCompressedSize();
  page.SetLeftNumber(0);
  page.SetRightNumber(FFile.GetNextFreePage());
  page.MarkDirty();
  FFile.SetNextFreePage(page.Number());
}

void TIndexPageTree::RaiseKeyViolation(const std::string& indexName) {
  FFile.KeyViolationError(indexName.empty() ? "Primary" : indexName);
  // Every file's KeyViolationError raises; gcc does not take a virtual call's [[noreturn]] for granted.
  std::abort();
}

int TIndexPageTree::FloorSearch(const TPage& page, const uint8_t* key, bool insertOnLeaf) {
  const int n = page.NumberOfKeys();
  if (n == 0)
    FFile.BufferCorruptError();
  int low = 1;
  int high = n;
  int floor = 0;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int c = Compare(page.GetKey(middle), key);
    if (c == 0)
      return middle;
    if (c < 0) {
      floor = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  if (floor == 0)
    return (insertOnLeaf && page.IsLeaf()) ? 0 : 1;
  return floor;
}

void TIndexPageTree::ClearLevels() {
  FParentPages.fill(0);
  FIndexKeyCounters.fill(0);
  FCurIndexLevel = 1;
}

void TIndexPageTree::LevelDown() {
  if (FCurIndexLevel >= kMaxIndexLevels)
    FFile.BufferCorruptError();
  ++FCurIndexLevel;
}

// Writes a page's new first key into its parent's entry, and on up while that entry is the first
// of its own page.
void TIndexPageTree::PropagateFirstKey(int level, const uint8_t* key) {
  for (int l = level; l > 1 && FParentPages[l] != 0; --l) {
    TPageRef parent = GetPage(FParentPages[l]);
    int position = FIndexKeyCounters[l - 1];
    if (position == 0)
      position = 1;
    if (position > parent->NumberOfKeys())
      FFile.BufferCorruptError();
    parent->UpdateKey(key, position);
    if (position != 1)
      break;
  }
}

} // namespace qorvan
