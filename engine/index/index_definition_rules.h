#pragma once

// Rules about index definitions shared by the index file's checks, its repair and index creation.

#include "engine/index/index_file_format.h"
#include "engine/runtime/engine_error.h"
#include "engine/storage/data_file_format.h"

#include <functional>
#include <string_view>

namespace qorvan {

// Finds a field of the table by its number; null when the table has none.
using TFieldLookup = std::function<const TFieldDefinition*(uint16_t fieldNum)>;

// A letter A-Z or a-z, an underscore or a byte from 128 to 254.
bool IsIndexNameStart(char c);
// Two index names equal after trimming blanks, without regard to case.
bool SameIndexName(std::string_view a, std::string_view b);

// What one entry of a definition's key field list adds to the key: the bytes (the not-null byte
// included), or why it cannot be a key field. A text index (`textIndex`) takes only string and memo
// fields; the others take any field but a BLOB, and the RecordID and RecordHash pseudo-fields.
struct TKeyFieldCheck {
  enum TResult { kOk, kNoField, kWrongType } Result = kOk;
  int Bytes = 0;
  const TFieldDefinition* Field = nullptr;
};
TKeyFieldCheck CheckKeyField(uint16_t fieldNum, bool textIndex, const TFieldLookup& lookup);

// The largest sum of key field bytes a page of this size allows: a page must hold three keys.
inline int MaxKeyFieldBytes(int32_t indexPageSize) {
  const int byPage = (indexPageSize - static_cast<int>(13)) / 3;
  return byPage < static_cast<int>(kMaxKeyFieldBytes) ? byPage : static_cast<int>(kMaxKeyFieldBytes);
}

// KeySize and KeyFieldCount of a new index over the fields `lookup` finds: the bytes of its key fields,
// with 4 more for a secondary index that is not unique (the record number that makes its keys
// distinct). Raises 10023 for a field the table has not, 12292 for one that cannot be a key field and
// 10026 for keys of no bytes or more than a page of `indexPageSize` holds, in `context` with the index
// named ("Primary" for the primary one).
void ComputeIndexKeySize(TIndexDefinition& definition, bool primary, const TFieldLookup& lookup,
                         int32_t indexPageSize, TErrorContext context);

} // namespace qorvan
