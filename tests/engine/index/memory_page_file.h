#pragma once

// An index page file kept in memory for the tree tests. Pages live as objects while cached; Flush
// packs every dirty page into its block and Drop forgets the objects, so the next access unpacks
// from the bytes just as a page read from disk would. Use counts catch pages not given back.

#include "engine/index/index_page.h"
#include "engine/index/index_page_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qorvan::test {

class TMemoryPageFile : public TIndexPageFile {
public:
  TMemoryPageFile(uint32_t pageSize, const TPageKeyAttributes& key) : FPageSize(pageSize), FKey(key) {}

  uint32_t PageBufferSize() const override { return FPageSize - kPageHeaderSize; }

  TPage& GetPage(uint8_t, int32_t pageNumber) override {
    if (pageNumber < 1 || pageNumber >= FNextEndingPage)
      BufferCorruptError();
    Cached& cached = FCache[pageNumber];
    if (!cached.page) {
      auto page = std::make_unique<TPage>(PageBufferSize());
      page->Initialize(FKey);
      page->SetNumber(pageNumber);
      std::vector<uint8_t>& block = FBlocks[pageNumber];
      if (!page->Read(block.data(), block.size()))
        BufferCorruptError();
      cached.page = std::move(page);
      ++FStamp;
    }
    ++cached.uses;
    ++FPagesTaken;
    return *cached.page;
  }

  TPage& AppendPage(uint8_t) override {
    if (FMaxPages != 0 && FNextEndingPage > FMaxPages)
      TableFullError();
    const int32_t number = FNextEndingPage++;
    ++FStamp;
    FBlocks.resize(number + 1);
    FCache.resize(number + 1);
    FBlocks[number].assign(FPageSize, 0);
    auto page = std::make_unique<TPage>(PageBufferSize());
    page->Initialize(FKey);
    page->SetNumber(number);
    FCache[number] = Cached{std::move(page), 1};
    return *FCache[number].page;
  }

  void PutPage(TPage& page) override {
    const int32_t number = page.Number();
    if (number < 1 || size_t(number) >= FCache.size() || FCache[number].page.get() != &page ||
        FCache[number].uses == 0)
      throw std::logic_error("page given back that was not taken");
    --FCache[number].uses;
    if (page.IsDirty())
      ++FStamp;
  }

  int32_t GetNextFreePage() const override { return FNextFreePage; }
  void SetNextFreePage(int32_t value) override { FNextFreePage = value; }
  int32_t GetNextEndingPage() const override { return FNextEndingPage; }
  int32_t GetRootPageNumber(uint8_t indexPos) const override { return FRoots[indexPos]; }
  void SetRootPageNumber(uint8_t indexPos, int32_t value) override {
    FRoots[indexPos] = value;
    ++FStamp;
  }
  uint64_t ContentStamp() const override { return FStamp; }

  [[noreturn]] void BufferCorruptError() override { RaiseError(QORVAN_INDEXCORRUPT, Context()); }
  [[noreturn]] void TableFullError() override { RaiseError(QORVAN_TABLEFULL, Context()); }
  [[noreturn]] void KeyViolationError(const std::string& indexName) override {
    TErrorContext context = Context();
    context.IndexName = indexName;
    RaiseError(QORVAN_KEYVIOL, context);
  }

  // Packs every dirty cached page into its block.
  void Flush() {
    for (size_t number = 1; number < FCache.size(); ++number)
      if (FCache[number].page && FCache[number].page->IsDirty())
        FCache[number].page->Write(FBlocks[number].data(), FPageSize);
  }
  // Forgets every cached page (all must have been given back).
  void Drop() {
    if (PagesInUse() != 0)
      throw std::logic_error("pages still in use");
    for (Cached& cached : FCache)
      cached.page.reset();
    ++FStamp;
  }
  int PagesInUse() const {
    int uses = 0;
    for (const Cached& cached : FCache)
      uses += cached.uses;
    return uses;
  }
  // Pages taken by GetPage so far.
  int64_t PagesTaken() const { return FPagesTaken; }
  std::vector<uint8_t>& Block(int32_t pageNumber) { return FBlocks[pageNumber]; }
  // Appending beyond `count` pages raises 9479 (0 = no limit).
  void SetMaxPages(int32_t count) { FMaxPages = count; }

private:
  static TErrorContext Context() {
    TErrorContext context;
    context.TableName = "memory";
    return context;
  }
  int64_t FPagesTaken = 0;
  uint64_t FStamp = 1;
  struct Cached {
    std::unique_ptr<TPage> page;
    int uses = 0;
  };
  uint32_t FPageSize;
  TPageKeyAttributes FKey;
  int32_t FNextFreePage = 0;
  int32_t FNextEndingPage = 1;
  int32_t FMaxPages = 0;
  int32_t FRoots[256] = {};
  std::vector<Cached> FCache{1};
  std::vector<std::vector<uint8_t>> FBlocks{1};
};

} // namespace qorvan::test
