#pragma once

// The data, index and BLOB files of one table in a folder, opened or created exclusively for table
// creation and index maintenance. It is the files' table (TTableFileHost): it names the table in their
// errors and keys their cipher with the table's password. It owns the three files; the BLOB file
// exists only when the table has BLOB fields. One thread at a time.
//
// Names: the table name is a plain name (no '/', '\', ':', NUL or "..", 1 to 60 characters); any other
// is refused with 11013 before a file is touched. Files are found without regard to case and created
// with the name as given and the engine's extensions. Open raises what the files raise (12035, 12036,
// 8961, 10498 for a wrong or missing password, OS errors for a missing or busy file).

#include "engine/core/engine_hooks.h"
#include "engine/index/index_file.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/table_file_host.h"

#include <memory>
#include <string>

namespace qorvan {

// The digest an encrypted table's data header stores: the password's MD5 digest enciphered with the
// key made from that digest.
TFileDigest TablePasswordDigest(const std::string& password);

class TTableFiles : public TTableFileHost {
public:
  // `folder` is the database folder (with or without its trailing separator), `databaseName` the name
  // errors carry. Raises 11013 for a table name that is not plain.
  TTableFiles(const std::string& folder, const std::string& tableName, const std::string& databaseName);
  ~TTableFiles() override;
  TTableFiles(const TTableFiles&) = delete;
  TTableFiles& operator=(const TTableFiles&) = delete;

  // The paths the table's files have, or get when created.
  std::string DataFileName() const;
  std::string IndexFileName() const;
  std::string BlobFileName() const;
  // Whether a data file of this name exists in the folder (without regard to case).
  bool Exists() const;

  // Opens the existing files exclusively; `password` keys an encrypted table.
  void Open(const std::string& password = std::string());
  // Creates the data and index files (and the BLOB file when `withBlobFile`), all empty; the caller
  // then gives them their definitions and calls Flush.
  void Create(bool withBlobFile, int32_t indexPageSize, int32_t blobBlockSize, const std::string& password);
  // Writes every changed block, the definitions and the headers of the open files.
  void Flush();
  // Flushes and closes; nothing when not open.
  void Close();
  // Closes without writing and deletes whichever of the three files exist.
  void CloseAndDelete();
  bool IsOpen() const { return FData != nullptr; }

  TDataFile& Data() { return *FData; }
  TIndexFile& Index() { return *FIndex; }
  // Null when the table has no BLOB fields.
  TBlobFile* Blob() { return FBlob.get(); }

  // ---- TTableFileHost ----
  std::string TableName() const override { return FTableName; }
  std::string DatabaseName() const override { return FDatabaseName; }
  bool InTransaction() const override { return false; }
  bool WrittenTo() const override { return FWrittenTo; }
  void MarkWrittenTo() override { FWrittenTo = true; }
  bool ForceBufferFlush() const override { return false; }
  bool StrictChangeDetection() const override { return true; }
  void CheckTablePassword(const TFileDigest& digest) override;
  bool Encrypted() const override { return FCipher != nullptr; }
  void EncryptBuffer(uint8_t* buffer, size_t size) override;
  void DecryptBuffer(uint8_t* buffer, size_t size) override;

private:
  std::string FileName(const std::string& extension) const;
  void UsePassword(const std::string& password);
  void WireFieldLookup();

  std::string FFolder;
  std::string FTableName;
  std::string FDatabaseName;
  std::string FPassword;
  std::unique_ptr<TCryptoData> FCipher;
  bool FWrittenTo = false;
  std::unique_ptr<TDataFile> FData;
  std::unique_ptr<TIndexFile> FIndex;
  std::unique_ptr<TBlobFile> FBlob;
};

} // namespace qorvan
