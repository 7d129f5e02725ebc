#pragma once

// What the headers of a table's data, BLOB and index files have in common, and the routines the three
// files share over it: a new header's version and signature, the format check at open, and the update
// stamp that tells other users a file changed. Each file's header struct carries the members
// VersionNum, FileSignature, UpdateStamp and IsDirty; its own fields stay with its format.

#include "engine/runtime/numbers.h"
#include "engine/storage/data_file_format.h"
#include "engine/storage/storage_environment.h"

#include <cstdint>

namespace qorvan {

// A new file's header: this engine's table version, the engine's signature, to be written.
template <typename THeader> void StartTableHeader(THeader& header) {
  header = THeader();
  header.VersionNum = kTableVersion;
  header.FileSignature = StorageEnvironment().SignatureDigest().Bytes;
  header.IsDirty = true;
}

// The error a header read from a file gives at open, or 0: an older table version is 12035 (it wants
// an upgrade), an unknown one or a signature that is neither the engine's nor the default one 12036.
uint16_t TableHeaderFormatError(uint8_t versionNum, const TFileDigest& fileSignature);

// Moves the update stamp on (other users compare it to see that the file changed) and marks the
// header to be written.
template <typename THeader> void AdvanceUpdateStamp(THeader& header) {
  header.UpdateStamp = NextSequenceValue(header.UpdateStamp);
  header.IsDirty = true;
}

} // namespace qorvan
