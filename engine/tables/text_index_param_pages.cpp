/*
 * Lays the stop words and both character sets out as one byte stream over a chain of data pages,
 * and reads that stream back. The reader and the writer change pages by the same rule, so an item
 * is found where it was put, and both must handle the items in the same order: count, words, space
 * set, include set. Each remembers the pages it has met, so a chain that loops cannot keep it
 * running. Without a root page, reading gives the defaults and writing starts a chain.
 */
#include "engine/tables/text_index_param_pages.h"

#include "engine/index/page_tree.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/text_index_params.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

namespace qorvan {

namespace {

constexpr int32_t kCharSetSize = 32;

// A page of the chain, taken for the pages of no index.
TPageRef TakeDataPage(TIndexFile& file, int32_t number) {
  TPage& page = file.GetPage(kPhysicalOrderPos, number);
  // The reference takes over the page before its type is checked, so an error raised by the check
  // still gives the page back.
  TPageRef ref(file, page);
  if (page.PageType() != ptData)
    file.BufferCorruptError();
  return ref;
}

// A new data page from the head of the free chain, or appended.
TPageRef NewDataPage(TIndexFile& file) {
  const int32_t freePage = file.GetNextFreePage();
  TPage& page =
      freePage != 0 ? file.GetPage(kPhysicalOrderPos, freePage) : file.AppendPage(kPhysicalOrderPos);
  TPageRef ref(file, page);
  if (freePage != 0) {
    // Free pages are linked by RightNumber, so the link has to be read and made the new head
    // before the page is set up anew. A free page holds no keys, and its link is 0 or another page
    // below the ending page.
    const int32_t next = page.RightNumber();
    if (page.NumberOfKeys() != 0 || next < 0 || next >= file.GetNextEndingPage() || next == freePage)
      file.BufferCorruptError();
    file.SetNextFreePage(next);
  }
  page.Initialize(TPageKeyAttributes{});
  page.SetPageType(ptData);
  page.AllocateBuffer();
  page.MarkDirty();
  return ref;
}

// Walks the stream of a chain, item by item.
class TChainReader {
public:
  TChainReader(TIndexFile& file, int32_t first)
      : FFile(file), FSize(file.PageBufferSize()), FPage(TakeDataPage(file, first)), FVisited{first} {}

  void Take(void* out, uint32_t length) {
    if (length > FSize)
      FFile.BufferCorruptError();
    // An item that does not fit in the rest of the page starts the next one. With a data area of
    // 100 bytes and the position at 98, a 4-byte number is read from offset 0 of the next page and
    // the last 2 bytes are passed over.
    if (FPosition + length > FSize) {
      const int32_t next = FPage->RightNumber();
      // A page met twice means the chain loops.
      if (next == 0 || !FVisited.insert(next).second)
        FFile.BufferCorruptError();
      FPage = TakeDataPage(FFile, next);
      FPosition = 0;
    }
    std::memcpy(out, std::as_const(*FPage).Data() + FPosition, length);
    FPosition += length;
  }
  int32_t TakeInt32() {
    uint8_t bytes[4];
    Take(bytes, 4);
    return GetInt32(bytes);
  }
  // The length is checked here, before callers allocate by it, so a damaged length cannot ask for
  // more than one page's data area.
  uint32_t TakeLength() {
    const int32_t length = TakeInt32();
    if (length < 0 || static_cast<uint32_t>(length) > FSize)
      FFile.BufferCorruptError();
    return static_cast<uint32_t>(length);
  }
  void TakeCharSet(TCharSet& set) {
    const uint32_t length = TakeLength();
    std::vector<uint8_t> bytes(length);
    Take(bytes.data(), length);
    // All stored bytes are taken even when there are more than the set holds, which keeps the
    // stream in step; a shorter stored set leaves the remaining bits clear.
    set = TCharSet{};
    std::memcpy(set.Bits.data(), bytes.data(), std::min<size_t>(length, set.Bits.size()));
  }

private:
  TIndexFile& FFile;
  uint32_t FSize;
  TPageRef FPage;
  uint32_t FPosition = 0;
  std::set<int32_t> FVisited;
};

class TChainWriter {
public:
  explicit TChainWriter(TIndexFile& file) : FFile(file), FSize(file.PageBufferSize()) {
    const int32_t first = file.GetDataRootPageNumber(kTextIndexPos);
    if (first != 0) {
      FVisited.insert(first);
      FPage = TakeDataPage(file, first);
    } else {
      FPage = NewDataPage(file);
      file.SetDataRootPageNumber(kTextIndexPos, FPage->Number());
    }
    FPage->MarkDirty();
  }

  void Put(const void* bytes, uint32_t length) {
    length = std::min(length, FSize);
    if (FPosition + length > FSize) {
      const int32_t next = FPage->RightNumber();
      if (next != 0 && FVisited.insert(next).second) {
        FPage = TakeDataPage(FFile, next);
      } else {
        // The end of the chain, or a link back into it that is cut here.
        TPageRef page = NewDataPage(FFile);
        FVisited.insert(page->Number());
        // The old page must be linked to the new one while FPage still refers to it.
        FPage->SetRightNumber(page->Number());
        FPage = std::move(page);
      }
      FPage->MarkDirty();
      FPosition = 0;
    }
    std::memcpy(FPage->Data() + FPosition, bytes, length);
    FPosition += length;
  }
  void PutInt32(int32_t value) {
    uint8_t bytes[4];
    qorvan::PutInt32(bytes, value);
    Put(bytes, 4);
  }

private:
  TIndexFile& FFile;
  uint32_t FSize;
  TPageRef FPage;
  uint32_t FPosition = 0;
  std::set<int32_t> FVisited;
};

} // namespace

// A null list keeps the default stop words, while an empty list replaces them with none. An empty
// set cannot be asked for in this way, since it stands for the default.
TTextIndexParams ResolveTextIndexParams(const std::vector<std::string>* stopWords, const TCharSet& spaceChars,
                                        const TCharSet& includeChars) {
  TTextIndexParams params;
  GetDefaultTextIndexParams(params.StopWords, params.SpaceChars, params.IncludeChars);
  if (stopWords)
    params.StopWords = *stopWords;
  if (spaceChars != TCharSet{})
    params.SpaceChars = spaceChars;
  if (includeChars != TCharSet{})
    params.IncludeChars = includeChars;
  return params;
}

TTextIndexParams ReadTextIndexParams(TIndexFile& file) {
  const int32_t first = file.GetDataRootPageNumber(kTextIndexPos);
  if (first == 0)
    return ResolveTextIndexParams(nullptr, TCharSet{}, TCharSet{});
  TTextIndexParams params;
  TChainReader reader(file, first);
  const int32_t count = reader.TakeInt32();
  if (count < 0)
    file.BufferCorruptError();
  // A count that is too large ends in an error when the chain runs out, because even an empty word
  // uses 4 bytes.
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t length = reader.TakeLength();
    std::string word(length, '\0');
    reader.Take(word.data(), length);
    params.StopWords.push_back(std::move(word));
  }
  reader.TakeCharSet(params.SpaceChars);
  reader.TakeCharSet(params.IncludeChars);
  return params;
}

void WriteTextIndexParams(TIndexFile& file, const TTextIndexParams& params) {
  TChainWriter writer(file);
  writer.PutInt32(static_cast<int32_t>(params.StopWords.size()));
  const uint32_t limit = file.PageBufferSize();
  for (const std::string& word : params.StopWords) {
    // The length written must be the cut one, as Put stores no more than that and the reader
    // advances by this number.
    const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(word.size()), limit);
    writer.PutInt32(static_cast<int32_t>(length));
    writer.Put(word.data(), length);
  }
  writer.PutInt32(kCharSetSize);
  writer.Put(params.SpaceChars.Bits.data(), kCharSetSize);
  writer.PutInt32(kCharSetSize);
  writer.Put(params.IncludeChars.Bits.data(), kCharSetSize);
}

} // namespace qorvan
