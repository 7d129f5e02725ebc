/*
 * Opens one table's files read-only so that a backup can copy them. The constructor opens the data
 * file first and decodes its header, because the BLOB field count found there decides whether a
 * BLOB file is opened after the index file. The caller owns the finished object and sees it only
 * through the TBackupTable interface.
 */
#include "engine/core/backup_host.h"

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/storage/data_file_format.h"

namespace qorvan {

namespace {

class TBackupTableFiles : public TBackupTable {
public:
  TBackupTableFiles(TSharedFileLists& lists, const std::string& folder, bool isMemory,
                    const std::string& tableName)
      : FData(lists), FIndex(lists) {
    const TDataEngine& engine = DataEngine();
    Open(FData, folder + tableName + engine.DataExtension, isMemory);
    // Tested before the read, so that the decoder gets a full header: a file even one byte shorter
    // than kSize raises QORVAN_BADSIGNATURE here.
    if (FData.GetSize() < static_cast<int64_t>(data_header::kSize)) {
      TErrorContext context;
      context.TableName = tableName;
      RaiseError(QORVAN_BADSIGNATURE, context);
    }
    uint8_t header[data_header::kSize];
    FData.Seek(0, 0);
    FData.Read(header, sizeof header);
    FBlobFieldCount = DecodeDataHeader(header).BlobFieldCount;
    Open(FIndex, folder + tableName + engine.IndexExtension, isMemory);
    if (FBlobFieldCount > 0) {
      FBlob = std::make_unique<TEngineFile>(lists);
      Open(*FBlob, folder + tableName + engine.BlobExtension, isMemory);
    }
  }

  TEngineFile& DataFile() override { return FData; }
  TEngineFile& IndexFile() override { return FIndex; }
  // Null when the header counts no BLOB fields, so test the pointer before using it.
  TEngineFile* BlobFile() override { return FBlob.get(); }
  int32_t BlobFieldCount() const override { return FBlobFieldCount; }

private:
  static void Open(TEngineFile& file, const std::string& name, bool isMemory) {
    // Set before OpenFile, which takes no arguments and has only the object's settings to go by.
    file.SetInMemory(isMemory);
    file.SetFileName(name);
    file.SetReadOnly(true);
    file.OpenFile();
  }

  TEngineFile FData;
  TEngineFile FIndex;
  std::unique_ptr<TEngineFile> FBlob;
  int32_t FBlobFieldCount = 0;
};

} // namespace

std::unique_ptr<TBackupTable> OpenBackupTableFiles(TSharedFileLists& lists, const std::string& folder,
                                                   bool isMemory, const std::string& tableName) {
  return std::make_unique<TBackupTableFiles>(lists, folder, isMemory, tableName);
}

} // namespace qorvan
