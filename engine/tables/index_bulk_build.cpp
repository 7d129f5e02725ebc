// Gathering, sorting (in memory or through runs in a temporary file) and bottom-up filling of one
// index (index_bulk_build.h).

#include "engine/tables/index_bulk_build.h"

#include "engine/index/page_tree_filler.h"
#include "engine/os/error_codes.h"
#include "engine/tables/key_entry_sort.h"
#include "engine/tables/record_writer.h"
#include "engine/tables/run_file.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>

namespace qorvan {

namespace {

// Bytes of entries written or read at a time through the run file.
constexpr size_t kRunChunkBytes = size_t(1) << 20;
// Memory a gathered entry costs beside its bytes: its place in the list that is sorted.
constexpr size_t kEntryOverhead = sizeof(TIndexPageTree::TKeyEntry);
// From a room of this size on, its pages are mapped ahead of the entries by this much.
constexpr size_t kMappedAheadFromBytes = size_t(4) << 20;
constexpr size_t kMappedAheadBytes = size_t(2) << 20;
// The room the first entries take, and the most of the budget's room taken once they outgrow it.
constexpr size_t kFirstRoomBytes = size_t(64) << 10;
constexpr size_t kReservedAtOnceBytes = size_t(64) << 20;

} // namespace

// Sorted runs, one after the other in one nameless file, and their merge.
class TIndexBulkBuild::TRuns {
public:
  TRuns(size_t entrySize, const TErrorContext& context) : FEntrySize(entrySize), FFile(context) {}

  size_t Count() const { return FRuns.size(); }

  // Writes one run: the entries in the order given, each key then record number.
  void Write(const std::vector<TIndexPageTree::TKeyEntry>& entries, size_t keySize) {
    const int64_t start = FFile.End();
    std::vector<uint8_t> chunk;
    chunk.reserve(kRunChunkBytes + FEntrySize);
    for (const TIndexPageTree::TKeyEntry& entry : entries) {
      const size_t at = chunk.size();
      chunk.resize(at + FEntrySize);
      std::memcpy(chunk.data() + at, entry.Key, keySize);
      std::memcpy(chunk.data() + at + keySize, &entry.RecordNumber, sizeof(int32_t));
      if (chunk.size() >= kRunChunkBytes)
        Flush(chunk);
    }
    Flush(chunk);
    FRuns.push_back({start, static_cast<int64_t>(entries.size())});
  }

  // Merges every run into `emit(key, recordNumber)` in the order of `less` over keys; of equal keys the
  // one of the earlier run comes first, so entries keep their order of arrival.
  void Merge(const TIndexKeyDescription& keys, size_t readBudget,
             const std::function<void(const uint8_t*, int32_t)>& emit) {
    const size_t keySize = keys.KeySize();
    const size_t perRun =
        std::max(FEntrySize * 64, std::min(kRunChunkBytes, readBudget / std::max<size_t>(1, FRuns.size())));
    std::vector<TReader> readers(FRuns.size());
    for (size_t i = 0; i < FRuns.size(); ++i) {
      readers[i].Next = FRuns[i].Start;
      readers[i].Left = FRuns[i].Count;
      readers[i].ChunkEntries = std::max<size_t>(1, perRun / FEntrySize);
    }
    const auto later = [&](size_t a, size_t b) {
      const int order = keys.CompareKeys(readers[a].Current(), readers[b].Current());
      return order != 0 ? order > 0 : a > b;
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heap(later);
    for (size_t i = 0; i < readers.size(); ++i)
      if (Advance(readers[i]))
        heap.push(i);
    while (!heap.empty()) {
      const size_t i = heap.top();
      heap.pop();
      int32_t number = 0;
      std::memcpy(&number, readers[i].Current() + keySize, sizeof number);
      emit(readers[i].Current(), number);
      if (Advance(readers[i]))
        heap.push(i);
    }
  }

private:
  struct TRun {
    int64_t Start = 0;
    int64_t Count = 0;
  };
  // One run being read: a chunk of its entries in memory, the entry in view, and what is left on disk.
  struct TReader {
    std::vector<uint8_t> Chunk;
    size_t At = 0;     // offset of the entry in view in Chunk
    size_t Filled = 0; // bytes of Chunk read
    int64_t Next = 0;  // file offset of the first entry not read yet
    int64_t Left = 0;  // entries not read yet
    size_t ChunkEntries = 1;
    bool Started = false;
    const uint8_t* Current() const { return Chunk.data() + At; }
  };

  void Flush(std::vector<uint8_t>& chunk) {
    if (chunk.empty())
      return;
    FFile.Append(chunk.data(), chunk.size());
    chunk.clear();
  }

  // Moves the reader to its next entry; false when the run is over.
  bool Advance(TReader& reader) {
    if (reader.Started && reader.At + FEntrySize < reader.Filled) {
      reader.At += FEntrySize;
      return true;
    }
    reader.Started = true;
    if (reader.Left == 0)
      return false;
    const size_t entries = static_cast<size_t>(std::min<int64_t>(reader.Left, int64_t(reader.ChunkEntries)));
    const size_t bytes = entries * FEntrySize;
    reader.Chunk.resize(bytes);
    FFile.ReadAt(reader.Chunk.data(), bytes, reader.Next);
    reader.Next += static_cast<int64_t>(bytes);
    reader.Left -= static_cast<int64_t>(entries);
    reader.Filled = bytes;
    reader.At = 0;
    return true;
  }

  size_t FEntrySize;
  TRunFile FFile;
  std::vector<TRun> FRuns;
};

TIndexBulkBuild::TIndexBulkBuild(TIndexPageTree& tree, const TIndexKeyDescription& keys,
                                 const TErrorContext& context, size_t memoryBytes)
    : FTree(tree), FKeys(keys), FContext(context), FMemoryBytes(memoryBytes),
      FEntrySize(size_t(keys.KeySize()) + sizeof(int32_t)) {
}

TIndexBulkBuild::~TIndexBulkBuild() = default;

size_t TIndexBulkBuild::RunCount() const {
  return FRuns ? FRuns->Count() : 0;
}

void TIndexBulkBuild::Add(const uint8_t* key, int32_t recordNumber) {
  if (FFinished)
    RaiseError(QORVAN_INTERNALLIMIT, FContext);
  const size_t at = FGathered.size();
  const size_t held = at / FEntrySize;
  // At least two entries in memory, so that a run always orders something.
  if (held >= 2 && at + held * kEntryOverhead + FEntrySize + kEntryOverhead > FMemoryBytes)
    SpillRun();
  // A small room first; past it the budget's room at once, up to a bound (its pages are touched only
  // as entries come): growing by doubling would copy the entries each time.
  if (FGathered.size() + FEntrySize > FGathered.capacity()) {
    // The room moves: nothing may map the old one any more.
    FPopulator.reset();
    FMappedBytes = 0;
    FGathered.reserve(FGathered.capacity() == 0
                          ? kFirstRoomBytes
                          : std::max(std::min(FMemoryBytes, kReservedAtOnceBytes), 2 * FGathered.capacity()));
  }
  // In a large room, other threads map its pages a few megabytes ahead of the entries.
  if (FGathered.capacity() >= kMappedAheadFromBytes && FGathered.size() + kMappedAheadBytes > FMappedBytes &&
      FMappedBytes < FGathered.capacity()) {
    if (!FPopulator)
      FPopulator = std::make_unique<TPagePopulator>();
    const size_t end =
        std::min(FGathered.capacity(), std::max(FMappedBytes, FGathered.size()) + 2 * kMappedAheadBytes);
    FPopulator->Populate(FGathered.data() + FMappedBytes, end - FMappedBytes);
    FMappedBytes = end;
  }
  const auto* numberBytes = reinterpret_cast<const uint8_t*>(&recordNumber);
  FGathered.insert(FGathered.end(), key, key + FKeys.KeySize());
  FGathered.insert(FGathered.end(), numberBytes, numberBytes + sizeof recordNumber);
}

void TIndexBulkBuild::ReleaseGathered() {
  FPopulator.reset();
  FMappedBytes = 0;
  std::pmr::vector<uint8_t>(&LargeRegions()).swap(FGathered);
}

bool TIndexBulkBuild::RemoveLast(const uint8_t* key) {
  // A run is only written before an entry joins, so the entry added last is still in memory.
  if (FFinished || FGathered.size() < FEntrySize ||
      std::memcmp(FGathered.data() + FGathered.size() - FEntrySize, key, FKeys.KeySize()) != 0)
    return false;
  FGathered.resize(FGathered.size() - FEntrySize);
  return true;
}

std::vector<TIndexPageTree::TKeyEntry> TIndexBulkBuild::SortedInMemory() {
  const size_t keySize = FKeys.KeySize();
  std::vector<TIndexPageTree::TKeyEntry> entries;
  entries.reserve(FGathered.size() / FEntrySize);
  for (size_t at = 0; at + FEntrySize <= FGathered.size(); at += FEntrySize) {
    int32_t number = 0;
    std::memcpy(&number, FGathered.data() + at + keySize, sizeof number);
    entries.push_back({FGathered.data() + at, number});
  }
  // Texts under a locale are ordered by one collation sort key each, not collated at every comparison.
  SortKeyEntries(entries, FKeys);
  return entries;
}

void TIndexBulkBuild::SpillRun() {
  if (!FRuns)
    FRuns = std::make_unique<TRuns>(FEntrySize, FContext);
  FRuns->Write(SortedInMemory(), FKeys.KeySize());
  FGathered.clear();
}

template <typename Next>
void TIndexBulkBuild::FillFrom(Next next, std::vector<int32_t>& dropped, bool refuseDuplicates,
                               const std::string& indexName) {
  TIndexPageTree::TFiller filler(FTree, false);
  std::vector<uint8_t> last(FKeys.KeySize());
  bool any = false;
  next([&](const uint8_t* key, int32_t number) {
    if (any && FKeys.CompareKeys(last.data(), key) == 0) {
      if (refuseDuplicates)
        FTree.RaiseKeyViolation(indexName);
      dropped.push_back(number);
      return;
    }
    std::memcpy(last.data(), key, last.size());
    any = true;
    filler.Add(key, number);
  });
  filler.Finish();
}

template <typename Emit> void TIndexBulkBuild::EachSorted(const Emit& emit) {
  if (FFinished)
    RaiseError(QORVAN_INTERNALLIMIT, FContext);
  FFinished = true;
  if (!FRuns) {
    const std::vector<TIndexPageTree::TKeyEntry> entries = SortedInMemory();
    constexpr size_t kKeysAhead = 24;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i + kKeysAhead < entries.size())
        __builtin_prefetch(entries[i + kKeysAhead].Key);
      emit(entries[i].Key, entries[i].RecordNumber);
    }
  } else {
    if (!FGathered.empty())
      SpillRun();
    ReleaseGathered();
    FRuns->Merge(FKeys, FMemoryBytes, emit);
  }
  ReleaseGathered();
}

std::vector<int32_t> TIndexBulkBuild::Finish(bool refuseDuplicates, const std::string& indexName) {
  std::vector<int32_t> dropped;
  FillFrom([&](const auto& emit) { EachSorted(emit); }, dropped, refuseDuplicates, indexName);
  std::sort(dropped.begin(), dropped.end());
  return dropped;
}

void TIndexBulkBuild::Sorted(const std::function<void(const uint8_t*, int32_t)>& emit) {
  EachSorted(emit);
}

TIndexOrderedFill::TIndexOrderedFill(TIndexPageTree& tree)
    : FFiller(std::make_unique<TIndexPageTree::TFiller>(tree, false)) {
}

TIndexOrderedFill::~TIndexOrderedFill() = default;

void TIndexOrderedFill::Add(const uint8_t* key, int32_t recordNumber) {
  FFiller->Add(key, recordNumber);
}

void TIndexOrderedFill::Finish() {
  FFiller->Finish();
}

TIndexBulkBuilds::TIndexBulkBuilds(TRecordWriter& writer, TIndexFile& index,
                                   const std::function<bool(uint8_t)>& take, const TErrorContext& context,
                                   size_t memoryBytes)
    : FIndex(index) {
  for (int position = 0; position <= index.IndexCount(); ++position) {
    const auto slot = static_cast<uint8_t>(position);
    if (index.GetIndexDefinition(slot).KeySize == 0 || !take(slot))
      continue;
    TIndexPageTree& tree = writer.Tree(slot);
    tree.SetKeySink(std::make_unique<TIndexBulkBuild>(tree, writer.Keys(slot), context, memoryBytes));
    FTrees.push_back(&tree);
  }
}

void TIndexBulkBuilds::Finish() {
  const std::vector<TIndexPageTree*> trees = std::move(FTrees);
  FTrees.clear();
  for (TIndexPageTree* tree : trees) {
    const std::unique_ptr<TIndexPageTree::TKeySink> sink = tree->TakeKeySink();
    auto* build = dynamic_cast<TIndexBulkBuild*>(sink.get());
    if (!build)
      FIndex.BufferCorruptError();
    const uint8_t position = build->IndexPos();
    build->Finish(true, position == kPrimaryIndexPos ? std::string()
                                                     : FIndex.GetIndexDefinition(position).IndexName);
  }
}

// Sorted runs of kept equality keys, one after the other in one nameless file. Each run is cut into
// pages of a few KiB whose first keys stay in memory, beside a Bloom filter of the run's keys: a key
// the filter rules out costs no read, any other one read of one page.
class TUniqueKeyCheck::TKeptRuns {
public:
  explicit TKeptRuns(const TErrorContext& context) : FContext(context), FFile(context) {}

  size_t Count() const { return FRuns.size(); }

  // Writes `keys` (distinct) as one run.
  void Write(const std::unordered_set<std::string>& keys) {
    std::vector<std::string_view> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    TRun run;
    run.Bits.assign(std::max<size_t>(1, (sorted.size() * kBitsPerKey + 63) / 64), 0);
    std::vector<uint8_t> page;
    const auto endPage = [&] {
      if (page.empty())
        return;
      FFile.Append(page.data(), page.size());
      run.Pages.back().Length = static_cast<uint32_t>(page.size());
      page.clear();
    };
    for (const std::string_view key : sorted) {
      if (page.size() + key.size() + 2 > kPageBytes)
        endPage();
      if (page.empty())
        run.Pages.push_back({std::string(key), FFile.End(), 0});
      const auto length = static_cast<uint16_t>(key.size());
      page.push_back(static_cast<uint8_t>(length));
      page.push_back(static_cast<uint8_t>(length >> 8));
      page.insert(page.end(), key.begin(), key.end());
      run.ForEachBit(key, [&](uint64_t& word, uint64_t bit) { word |= bit; });
    }
    endPage();
    FRuns.push_back(std::move(run));
  }

  bool Holds(const std::string& key) {
    for (TRun& run : FRuns) {
      bool maybe = true;
      run.ForEachBit(key, [&](uint64_t& word, uint64_t bit) { maybe = maybe && (word & bit) != 0; });
      if (!maybe || run.Pages.empty())
        continue;
      // The last page whose first key is not above `key`.
      auto page = std::upper_bound(run.Pages.begin(), run.Pages.end(), key,
                                   [](const std::string& k, const TPage& p) { return k < p.First; });
      if (page == run.Pages.begin())
        continue;
      --page;
      FPage.resize(page->Length);
      FFile.ReadAt(FPage.data(), page->Length, page->Start);
      for (size_t at = 0; at + 2 <= FPage.size();) {
        const size_t length = FPage[at] | static_cast<size_t>(FPage[at + 1]) << 8;
        at += 2;
        if (at + length > FPage.size())
          RaiseError(QORVAN_READERR, FContext);
        if (length == key.size() && std::memcmp(FPage.data() + at, key.data(), length) == 0)
          return true;
        at += length;
      }
    }
    return false;
  }

private:
  static constexpr size_t kPageBytes = 4096;
  static constexpr size_t kBitsPerKey = 10;
  static constexpr int kProbes = 7;
  struct TPage {
    std::string First;
    int64_t Start = 0;
    uint32_t Length = 0;
  };
  struct TRun {
    std::vector<uint64_t> Bits;
    std::vector<TPage> Pages;
    // Hands `visit` the word and bit of each of the key's probes (two hashes, combined).
    template <typename Visit> void ForEachBit(std::string_view key, Visit visit) {
      const uint64_t first = std::hash<std::string_view>{}(key);
      const uint64_t second = (first >> 33 | first << 31) * 0x9E3779B97F4A7C15ull | 1;
      const uint64_t bits = Bits.size() * 64;
      for (int i = 0; i < kProbes; ++i) {
        const uint64_t at = (first + static_cast<uint64_t>(i) * second) % bits;
        visit(Bits[at / 64], uint64_t{1} << (at % 64));
      }
    }
  };

  TErrorContext FContext;
  TRunFile FFile;
  std::vector<TRun> FRuns;
  std::vector<uint8_t> FPage;
};

namespace {

// Memory a kept key costs beside its bytes: its node and bucket in the set, and the string itself.
constexpr size_t kKeptKeyOverhead = 64;

} // namespace

TUniqueKeyCheck::TUniqueKeyCheck(TRecordWriter& writer, TIndexFile& index,
                                 const std::function<bool(uint8_t)>& take, size_t memoryBytes)
    : FKey(kMaxIndexKeySize), FContext(index.ErrorContext()), FMemoryBytes(memoryBytes) {
  for (int position = 0; position <= index.IndexCount(); ++position) {
    const auto slot = static_cast<uint8_t>(position);
    const TIndexDefinition& definition = index.GetIndexDefinition(slot);
    if (definition.KeySize == 0 || !definition.KeyUnique || !take(slot))
      continue;
    FChecked.push_back(TChecked{&writer.Keys(slot), slot, {}, {}, nullptr});
  }
}

TUniqueKeyCheck::~TUniqueKeyCheck() = default;

int TUniqueKeyCheck::Violated(const uint8_t* record) {
  for (TChecked& checked : FChecked) {
    checked.Keys->GetKeyValues(record, FKey.data());
    checked.Last.clear();
    checked.Keys->AppendEqualityKey(FKey.data(), checked.Last);
    if (checked.Kept.count(checked.Last) != 0 || (checked.Runs && checked.Runs->Holds(checked.Last)))
      return checked.Position;
  }
  return -1;
}

void TUniqueKeyCheck::Keep() {
  for (TChecked& checked : FChecked) {
    checked.Kept.insert(checked.Last);
    FHeldBytes += checked.Last.size() + kKeptKeyOverhead;
  }
  if (FHeldBytes > FMemoryBytes)
    SpillKept();
}

void TUniqueKeyCheck::SpillKept() {
  for (TChecked& checked : FChecked) {
    if (checked.Kept.empty())
      continue;
    if (!checked.Runs)
      checked.Runs = std::make_unique<TKeptRuns>(FContext);
    checked.Runs->Write(checked.Kept);
    std::unordered_set<std::string>().swap(checked.Kept);
  }
  FHeldBytes = 0;
}

size_t TUniqueKeyCheck::RunCount() const {
  size_t count = 0;
  for (const TChecked& checked : FChecked)
    count += checked.Runs ? checked.Runs->Count() : 0;
  return count;
}

} // namespace qorvan
