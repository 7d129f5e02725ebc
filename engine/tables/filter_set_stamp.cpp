#include "engine/tables/filter_set_stamp.h"

#include "engine/index/index_file.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/filter.h"

namespace qorvan {

TFilterSetStamp FilterSetStamp(const TDataCursor& cursor) {
  if (!cursor.IsOpen())
    return {};
  const TIndexFile& index = cursor.IndexFileForFilters();
  return {&index, index.ContentStamp(), index.LastUpdateStamp(), cursor.PhysicalRecordsUsed()};
}

bool ActivateFilterUnlessCurrent(TDataCursor& cursor, int32_t filterHandle, TFilterSetStamp& builtFor,
                                 bool sameCondition) {
  // The bracket first: a change it detects rebuilds the active sets, and the stamp then shows it.
  TCursorReadBracket bracket(cursor);
  const TFilter& filter = cursor.FindFilter(filterHandle);
  const TFilterSetStamp now = FilterSetStamp(cursor);
  if (sameCondition && filter.IsActive && filter.OptimizeLevel == olFull && now == builtFor)
    return false;
  // Taken before the build: a change made while it runs shows as a moved stamp next time.
  builtFor = now;
  cursor.ActivateFilter(filterHandle, false);
  return true;
}

} // namespace qorvan
