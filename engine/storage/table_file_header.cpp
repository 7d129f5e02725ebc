/*
 * Judges whether a table header read from disk can be opened, testing the version first so that an
 * older table reports its age whatever signature it carries.
 */
#include "engine/storage/table_file_header.h"

#include "engine/os/error_codes.h"

namespace qorvan {

uint16_t TableHeaderFormatError(const uint8_t versionNum, const TFileDigest& fileSignature) {
  if (versionNum != kTableVersion)
    return versionNum < kFirstUnknownTableVersion ? QORVAN_OLDVERSION : QORVAN_BADSIGNATURE;
  if (fileSignature != StorageEnvironment().SignatureDigest().Bytes &&
      fileSignature != kDefaultSignatureDigest)
    return QORVAN_BADSIGNATURE;
  return 0;
}

} // namespace qorvan
