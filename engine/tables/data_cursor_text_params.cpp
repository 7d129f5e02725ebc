// The full-text parameters a cursor keeps: read once per opening from the index file, written back
// when the cursor closes after they were changed.

#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_cursor.h"

#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/tables/data_cursor_bracket.h"

namespace qorvan {

// The flags change only after the read succeeds, so a read that throws is tried again by the next
// getter.
void TDataCursor::GetTextIndexParams() {
  if (FTextParamsRead)
    return;
  if (FRemote)
    FTextParams = FRemote->TextIndexParams();
  else {
    TCursorReadBracket bracket(*this);
    FTextParams = ReadTextIndexParams(IndexFile());
  }
  FTextParamsRead = true;
  FTextParamsDirty = false;
}

const std::vector<std::string>& TDataCursor::TextStopWords() {
  GetTextIndexParams();
  return FTextParams.StopWords;
}

const TCharSet& TDataCursor::TextSpaceChars() {
  GetTextIndexParams();
  return FTextParams.SpaceChars;
}

const TCharSet& TDataCursor::TextIncludeChars() {
  GetTextIndexParams();
  return FTextParams.IncludeChars;
}

void TDataCursor::SetTextIndexParams(const std::vector<std::string>* stopWords, const TCharSet& spaceChars,
                                     const TCharSet& includeChars) {
  // A null `stopWords` means an empty list.
  FTextParams.StopWords = stopWords ? *stopWords : std::vector<std::string>();
  FTextParams.SpaceChars = spaceChars;
  FTextParams.IncludeChars = includeChars;
  // Marking the parameters as read keeps a later getter from replacing them with the stored ones.
  FTextParamsRead = true;
  FTextParamsDirty = true;
}

void TDataCursor::WriteTextIndexParams() {
  // A read-only cursor writes nothing and keeps its changed parameters in memory.
  if (!FTextParamsDirty || FReadOnly)
    return;
  WriteLockTable();
  try {
    qorvan::WriteTextIndexParams(IndexFile(), FTextParams);
    // The index header is forced out while the write lock is still held.
    FDataTable->FlushBuffers({.ForceHeaders = {.Index = true}});
  } catch (...) {
    WriteUnlockTable();
    throw;
  }
  WriteUnlockTable();
  // Cleared only after a successful write, so the parameters still count as changed after a
  // failure.
  FTextParamsDirty = false;
}

} // namespace qorvan
