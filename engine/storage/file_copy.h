#pragma once

// The engine's file copies over shared files, in the compressed copy format of
// compressed_copy_format.h (level 1..9) or byte for byte (level 0). Used by backups and table
// maintenance through TEngineFile.
//
// Results: 0, or a negated engine code: the code of a file that cannot be created or opened, -9217
// when a read fails or a copy ends before its stated length, -9218 when a write fails or comes up
// short, -12036 for a damaged compressed copy (a chunk size outside 1..131,072 or a cut-off chunk).
// Compression failures raise 15001 / 15002 (the engine's compression hooks). Each copy holds the file
// sections of its source and target for its whole run.

#include "engine/storage/file_lists.h"

#include <cstdint>
#include <string>

namespace qorvan {

// Progress of a copy: (client data, file name, percent done).
using TCopyFileCallback = void (*)(void* clientData, const std::string& fileName, int percentDone);

struct TCopyProgress {
  void* ClientData = nullptr;
  TCopyFileCallback Callback = nullptr; // optional
  int ProgressPercent = 10;             // the step between two reports
};

// The whole of `from` into a new file `toName` (created, not temporary, closed at the end).
int32_t CopyToFile(TSharedFileLists& lists, TBaseFile& from, int32_t fromHandle, bool toIsMemory,
                   const std::string& toName, int compression, const TCopyProgress& progress = {});
// The whole-file copy `fromName` (compressed or not, opened exclusively) into `to` from position 0.
int32_t CopyFromFile(TSharedFileLists& lists, TBaseFile& to, int32_t toHandle, bool fromIsMemory,
                     const std::string& fromName, const TCopyProgress& progress = {});
// The whole of `from` at the target handle's position.
int32_t CopyToHandle(TBaseFile& from, int32_t fromHandle, TBaseFile& to, int32_t toHandle, int compression,
                     const TCopyProgress& progress = {});
// The copy embedded at the source handle's position, totalBytes long before compression, into `to`
// from position 0; the source handle is left right after the copy.
int32_t CopyFromHandle(TBaseFile& to, int32_t toHandle, TBaseFile& from, int32_t fromHandle,
                       int64_t totalBytes, const TCopyProgress& progress = {});
// Reads past the embedded copy at the source handle's position.
int32_t SkipFromHandle(TBaseFile& from, int32_t fromHandle, int64_t totalBytes);

} // namespace qorvan
