#pragma once

// A database folder for the backup and restore tests: real table files in a temporary folder (or in
// the in-memory store), with the host's locks, logs and steps recorded for the test to look at.

#include "engine/core/backup_host.h"
#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"
#include "engine/storage/data_file_format.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qorvan::test {

using TBytes = std::vector<uint8_t>;

class TestBackupHost : public TBackupHost {
public:
  TempDir dir;
  TSharedFileLists lists;
  bool memory = false, remote = false, failTransLock = false;
  int transLocks = 0, writeLocks = 0, checkTransactions = 0;
  std::vector<std::string> log;
  std::vector<std::pair<std::string, int>> steps;

  std::string Folder() const { return memory ? std::string() : dir.Path().string() + "/"; }
  std::string Path(const std::string& name) const { return dir.File(name); }

  bool IsRemote() const override { return remote; }
  std::string RemoteName() const override { return "server:12005"; }
  std::string ProperDataDirectoryName() const override { return "Main"; }
  std::string DataDirectoryFolder() const override { return Folder(); }
  bool IsMemoryDatabase() const override { return memory; }
  TSharedFileLists& FileLists() override { return lists; }
  int ProgressPercent() const override { return 50; }
  void CheckTransaction() override { ++checkTransactions; }
  void TransLock() override {
    if (failTransLock) {
      TErrorContext context;
      context.DatabaseName = "Main";
      RaiseError(QORVAN_TRANSLOCK, context);
    }
    ++transLocks;
  }
  void TransUnlock() override { --transLocks; }
  void TransWriteLock() override {
    EXPECT_EQ(transLocks, 1) << "the write lock comes after the database transaction lock";
    ++writeLocks;
  }
  void TransWriteUnlock() override { --writeLocks; }
  std::unique_ptr<TBackupTable> OpenBackupTable(const std::string& tableName) override {
    return OpenBackupTableFiles(lists, Folder(), memory, tableName);
  }
  void DoSteppedProgress(const std::string& stepText, int percent) override {
    steps.emplace_back(stepText, percent);
  }
  void DoLog(const std::string& logText) override { log.push_back(logText); }

  // Bytes that differ from one position to the next and from one seed to the next.
  static TBytes Pattern(size_t size, uint32_t seed) {
    TBytes bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      b = static_cast<uint8_t>(x % 7 == 0 ? 0 : x); // some runs of zeros, so compression has work
    }
    return bytes;
  }

  // A table: a data file whose header carries the BLOB field count, an index file and, with BLOB
  // fields, a BLOB file. Returns the three files' contents.
  std::vector<TBytes> MakeTable(const std::string& name, size_t dataSize, int blobFields, uint32_t seed) {
    EXPECT_GE(dataSize, data_header::kSize);
    TBytes data = Pattern(std::max(dataSize, data_header::kSize), seed);
    TDataHeader header;
    header.VersionNum = kTableVersion;
    header.BlobFieldCount = static_cast<uint16_t>(blobFields);
    EncodeDataHeader(header, data.data());
    std::vector<TBytes> files{data, Pattern(dataSize / 3 + 1, seed + 1)};
    if (blobFields > 0)
      files.push_back(Pattern(dataSize / 2 + 7, seed + 2));
    static const char* kExtensions[] = {".dat", ".idx", ".blb"};
    for (size_t i = 0; i < files.size(); ++i)
      Write(name + kExtensions[i], files[i]);
    return files;
  }

  void Write(const std::string& fileName, const TBytes& bytes) {
    TEngineFile file(lists);
    file.SetInMemory(memory);
    file.SetFileName(Folder() + fileName);
    file.CreateFile();
    if (!bytes.empty())
      file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  }

  TBytes Read(const std::string& fileName) { return ReadAt(memory, Folder() + fileName); }

  TBytes ReadAt(bool inMemory, const std::string& path) {
    TEngineFile file(lists);
    file.SetInMemory(inMemory);
    file.SetFileName(path);
    file.OpenFile();
    TBytes bytes(static_cast<size_t>(file.GetSize()));
    if (!bytes.empty())
      file.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
  }

  // Every name in the folder (disk databases), sorted.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

} // namespace qorvan::test
