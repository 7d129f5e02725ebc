#pragma once

// Keeping a filter's set from one activation to the next. A set built from index keys depends on the
// index file's content as this process holds it (which moves with every change written through any
// cursor, a rollback or a re-read of its blocks), the index header's stamp (which moves with another
// process's commit once a read lock reads it) and the table's record slots. While all three stand
// still, the set still holds exactly the records that pass, and building it again would mark the same
// keys. Used on the cursor's thread.

#include <cstdint>

namespace qorvan {

class TDataCursor;
class TIndexFile;

struct TFilterSetStamp {
  // Which file the stamps are of: two files count their content changes apart.
  const TIndexFile* Index = nullptr;
  uint64_t IndexContent = 0;
  int32_t IndexUpdate = 0;
  int32_t RecordsUsed = -1;
  bool operator==(const TFilterSetStamp&) const = default;
};

// What a set of the cursor's filters built from index keys would rest on now.
TFilterSetStamp FilterSetStamp(const TDataCursor& cursor);

// The cursor's ActivateFilter without repositioning, except that a filter still active, answered
// wholly by its index (olFull), whose set `builtFor` shows nothing has moved under, keeps that set;
// asked only when `sameCondition` (the filter's tree is the one that set was built from). `builtFor`
// becomes what the set now rests on. True when the set was built.
bool ActivateFilterUnlessCurrent(TDataCursor& cursor, int32_t filterHandle, TFilterSetStamp& builtFor,
                                 bool sameCondition);

} // namespace qorvan
