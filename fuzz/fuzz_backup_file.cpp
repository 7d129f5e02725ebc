// Arbitrary bytes as a backup file (head, table sections, plain and compressed copies): read its head,
// then restore every table it may hold. The first input byte picks the healthy backup the rest is laid
// over: plain copies (even) or compressed copies (odd). Only a false result with a log line may come out.

#include "engine/core/backup_restore.h"
#include "engine/core/data_engine.h"
#include "engine/runtime/engine_error.h"
#include "engine/storage/data_file_format.h"
#include "fuzz/fuzz_support.h"

#include <cstdlib>

using namespace qorvan;

namespace {

class TFuzzBackupHost : public TBackupHost {
public:
  fuzz::TFuzzFolder folder;
  TSharedFileLists lists;

  bool IsRemote() const override { return false; }
  std::string RemoteName() const override { return ""; }
  std::string ProperDataDirectoryName() const override { return "Main"; }
  std::string DataDirectoryFolder() const override { return folder.Path(); }
  bool IsMemoryDatabase() const override { return false; }
  TSharedFileLists& FileLists() override { return lists; }
  int ProgressPercent() const override { return 50; }
  void CheckTransaction() override {}
  void TransLock() override {}
  void TransUnlock() override {}
  void TransWriteLock() override {}
  void TransWriteUnlock() override {}
  std::unique_ptr<TBackupTable> OpenBackupTable(const std::string& tableName) override {
    return OpenBackupTableFiles(lists, folder.Path(), false, tableName);
  }
  void DoSteppedProgress(const std::string&, int) override {}
  void DoLog(const std::string&) override {}
};

fuzz::TBytes Pattern(size_t size, uint32_t seed) {
  fuzz::TBytes bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(x % 5 == 0 ? 0 : x);
  }
  return bytes;
}

// A table's files: a data file whose header carries the BLOB field count, an index file and, with
// BLOB fields, a BLOB file.
void MakeTable(const TFuzzBackupHost& host, const std::string& name, int blobFields, uint32_t seed) {
  fuzz::TBytes data = Pattern(700, seed);
  TDataHeader header;
  header.VersionNum = kTableVersion;
  header.BlobFieldCount = static_cast<uint16_t>(blobFields);
  EncodeDataHeader(header, data.data());
  fuzz::WriteWholeFile(host.folder.File(name + ".dat"), data);
  fuzz::WriteWholeFile(host.folder.File(name + ".idx"), Pattern(300, seed + 1));
  if (blobFields > 0)
    fuzz::WriteWholeFile(host.folder.File(name + ".blb"), Pattern(200, seed + 2));
}

struct TTarget {
  TFuzzBackupHost host;
  std::string backup = host.folder.File("copia.bkp");
  fuzz::TBytes healthy[2];

  TTarget() {
    MakeTable(host, "Stock", 2, 1);
    MakeTable(host, "Items", 0, 7);
    for (int compressed = 0; compressed < 2; ++compressed) {
      if (!BackupDatabase(host, backup, "semanal", compressed ? 6 : 0, {"Stock", "Items"}))
        std::abort();
      healthy[compressed] = fuzz::ReadWholeFile(backup);
    }
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TTarget target;
  if (size == 0)
    return 0;
  fuzz::WriteWholeFile(target.backup, fuzz::LayOver(target.healthy[data[0] & 1], data + 1, size - 1));
  std::string description;
  TDateTime created = 0;
  std::vector<std::string> tables;
  ReadBackupInfo(target.host.lists, target.backup, description, created, tables);
  RestoreDatabase(target.host, target.backup, {"Stock", "Items"});
  return 0;
}
