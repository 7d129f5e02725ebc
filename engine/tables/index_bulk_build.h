#pragma once

// Building one empty index over records that exist already (optimise, repair, reindex, an added or
// changed index): every entry is gathered first, put in key order, and the index is filled bottom-up
// with full pages. Inserting the keys one at a time in record order would take each through a descent
// and a small cache, reading and writing pages again and again.
//
// Gathered entries are kept in memory up to a budget; past it they are sorted and written out as a
// run to a nameless file in the private temporary folder, and the runs are merged at the end. Of
// entries whose keys compare equal (only a unique index has such: the others end with the record
// ID), the first gathered goes into the index and the later ones are handed back to the caller, who
// refuses or drops their records exactly as an insertion's unique check would have.
//
// Ownership: the tree and key description must outlive the build. One thread. Errors: 9218/9217
// (QORVAN_WRITEERR/READERR) when the run file cannot be written or read back, the tree's errors
// while filling (8965, 9479).

#include "engine/index/index_file.h"
#include "engine/index/index_keys.h"
#include "engine/index/page_tree.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/large_regions.h"
#include "engine/runtime/page_populator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <unordered_set>
#include <vector>

namespace qorvan {

// The memory an index build keeps gathered entries in before it writes them out as a sorted run.
inline constexpr size_t kIndexBuildMemoryBytes = size_t(16) << 20;

class TIndexBulkBuild : public TIndexPageTree::TKeySink {
public:
  // `tree` is the index to fill, empty (8965 at Finish otherwise); `keys` its key description.
  // `context` names the table in the errors of the run file.
  TIndexBulkBuild(TIndexPageTree& tree, const TIndexKeyDescription& keys, const TErrorContext& context,
                  size_t memoryBytes = kIndexBuildMemoryBytes);
  ~TIndexBulkBuild() override;
  TIndexBulkBuild(const TIndexBulkBuild&) = delete;
  TIndexBulkBuild& operator=(const TIndexBulkBuild&) = delete;

  // Gathers the entry of `key` (KeySize bytes) for `recordNumber`.
  void Add(const uint8_t* key, int32_t recordNumber) override;
  // Drops the entry gathered last when its key equals `key` over the whole key; false otherwise.
  bool RemoveLast(const uint8_t* key) override;
  uint8_t IndexPos() const { return FKeys.IndexPos(); }
  // Runs written out so far (0 while everything fits the budget).
  size_t RunCount() const;

  // Fills the index from every entry gathered, in key order. Returns the record numbers of the entries
  // left out because an earlier one had an equal key, ascending; they have no entry in the index. With
  // `refuseDuplicates` the first such entry stops the build and raises 9729 (the tree's key violation)
  // naming `indexName` ("Primary" when empty): the pages made so far belong to no root, and the caller
  // throws the index away as after any failure of a build. Takes no entries afterwards.
  std::vector<int32_t> Finish(bool refuseDuplicates = false, const std::string& indexName = std::string());
  // Gives every entry gathered to `emit` in key order (equal keys in their order of arrival) and
  // leaves the index alone: for a caller that compares the entries with an index that exists. Takes no
  // entries afterwards. Raises the errors of the run file.
  void Sorted(const std::function<void(const uint8_t* key, int32_t recordNumber)>& emit);

private:
  class TRuns;

  // Ends the gathering and gives the entries in key order to `emit`.
  template <typename Emit> void EachSorted(const Emit& emit);

  // Sorts the gathered entries (equal keys keep their order of arrival).
  std::vector<TIndexPageTree::TKeyEntry> SortedInMemory();
  void SpillRun();
  void ReleaseGathered();
  // Feeds the sorted stream to the filler, leaving out equal keys; the left-out records in `dropped`.
  template <typename Next>
  void FillFrom(Next next, std::vector<int32_t>& dropped, bool refuseDuplicates,
                const std::string& indexName);

  TIndexPageTree& FTree;
  const TIndexKeyDescription& FKeys;
  TErrorContext FContext;
  size_t FMemoryBytes;
  size_t FEntrySize;
  // Key then record number, one entry after the other, in order of arrival; in large regions.
  std::pmr::vector<uint8_t> FGathered{&LargeRegions()};
  // Maps the pages of FGathered's room ahead of the entries, up to FMappedBytes. Declared after the
  // room, so that it goes first.
  std::unique_ptr<TPagePopulator> FPopulator;
  size_t FMappedBytes = 0;
  std::unique_ptr<TRuns> FRuns;
  bool FFinished = false;
};

// The key sink of an empty index whose records are written in its key order (a result stored sorted):
// each entry goes straight into the leaves, left to right and as full as they go, and Finish builds the
// levels above; nothing is gathered or sorted. The entries must ascend and be distinct (TFiller); the
// sink takes nothing back (RemoveLast answers false). Ownership as TIndexBulkBuild's; errors the
// tree's (8965, 9479). A sink dropped before Finish leaves the index for the caller to throw away.
class TIndexOrderedFill : public TIndexPageTree::TKeySink {
public:
  explicit TIndexOrderedFill(TIndexPageTree& tree);
  ~TIndexOrderedFill() override;
  void Add(const uint8_t* key, int32_t recordNumber) override;
  bool RemoveLast(const uint8_t*) override { return false; }
  void Finish();

private:
  std::unique_ptr<TIndexPageTree::TFiller> FFiller;
};

class TRecordWriter;

// Bulk builds of some of a record writer's indexes, each the key sink of the writer's tree for its
// index while the writer appends records or a rebuild inserts their keys: the indexes `take` chooses
// (by position, among 0 .. IndexCount with a key), each empty. Finish builds them; a duplicate in a
// unique one raises 9729 naming the index. The trees own their builds until Finish takes them back: a
// rewrite that stops before it drops the writer, and the gathered entries with it, and nothing here
// reaches into a writer that is gone.
class TIndexBulkBuilds {
public:
  // `memoryBytes` is each build's budget (TIndexBulkBuild).
  TIndexBulkBuilds(TRecordWriter& writer, TIndexFile& index, const std::function<bool(uint8_t)>& take,
                   const TErrorContext& context, size_t memoryBytes = kIndexBuildMemoryBytes);
  TIndexBulkBuilds(const TIndexBulkBuilds&) = delete;
  TIndexBulkBuilds& operator=(const TIndexBulkBuilds&) = delete;

  void Finish();

private:
  TIndexFile& FIndex;
  std::vector<TIndexPageTree*> FTrees;
};

// The unique check of unique indexes built in bulk while records are visited one by one (repair,
// alter): a record is refused when one of the indexes already holds a key equal to its own from a
// record kept before it, which is exactly what asking each index's tree would answer had every kept
// record's keys gone in one at a time. The kept keys are held in memory, as equality bytes, up to a
// budget; past it they are sorted and written out as a run to a nameless file in the private
// temporary folder, each run answering through a Bloom filter (about ten bits a key) and one key per
// page of it in memory, so that a table of any size is checked in bounded memory and a key no run
// holds is mostly answered without reading the file. The trees themselves are only filled at the
// end. Errors: 9218/9217 when the run file cannot be written or read back.
class TUniqueKeyCheck {
public:
  // Checks the unique indexes `take` chooses (by position, among those with a key).
  TUniqueKeyCheck(TRecordWriter& writer, TIndexFile& index, const std::function<bool(uint8_t)>& take,
                  size_t memoryBytes = kIndexBuildMemoryBytes);
  ~TUniqueKeyCheck();
  TUniqueKeyCheck(const TUniqueKeyCheck&) = delete;
  TUniqueKeyCheck& operator=(const TUniqueKeyCheck&) = delete;

  // The position of the first index, in position order, holding a key equal to `record`'s; -1 when
  // none. Keys are made in that order and no further than the first index that refuses.
  int Violated(const uint8_t* record);
  // Holds the keys of the record asked about last (which no index refused) as kept.
  void Keep();
  // Runs written out so far, over every index checked (0 while the kept keys fit the budget).
  size_t RunCount() const;

private:
  class TKeptRuns;
  struct TChecked {
    const TIndexKeyDescription* Keys;
    uint8_t Position;
    std::unordered_set<std::string> Kept;
    std::string Last;
    std::unique_ptr<TKeptRuns> Runs;
  };
  void SpillKept();

  std::vector<TChecked> FChecked;
  std::vector<uint8_t> FKey;
  TErrorContext FContext;
  size_t FMemoryBytes;
  size_t FHeldBytes = 0;
};

} // namespace qorvan
