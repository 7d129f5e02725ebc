/*
 * Opens, creates, writes and closes a table's files as one set, and acts as the host that supplies
 * their password check and cipher. The data file leads: its page size, BLOB field count and BLOB
 * block size decide how the other two are opened, and the index file looks up fields through it.
 * It is therefore opened first and released last. Open merely remembers the password, and the
 * cipher is made once CheckTablePassword has matched it; Create makes the cipher at once. Changes
 * are written by Flush, which Close calls, while the destructor drops them.
 */
#include "engine/tables/table_files.h"

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_file.h"
#include "engine/runtime/md5.h"
#include "engine/runtime/path_names.h"

namespace qorvan {

TFileDigest TablePasswordDigest(const std::string& password) {
  const TMD5Digest digest = MD5String(password);
  // Encrypt works in place, so it is given a copy and the plain digest stays unchanged as the key.
  TFileDigest stored = digest.Bytes;
  std::unique_ptr<TCryptoData> key =
      DataEngine().Hooks().CryptoInit(digest.Bytes.data(), digest.Bytes.size());
  DataEngine().Hooks().Encrypt(*key, stored.data(), stored.size());
  return stored;
}

TTableFiles::TTableFiles(const std::string& folder, const std::string& tableName,
                         const std::string& databaseName)
    : FFolder(AddTrailingBackslash(folder)), FTableName(tableName), FDatabaseName(databaseName) {
  if (!IsPlainTableName(tableName)) {
    TErrorContext context;
    context.TableName = tableName;
    context.DatabaseName = databaseName;
    RaiseError(QORVAN_OSEACCES, context);
  }
}

TTableFiles::~TTableFiles() {
  // Closing without writing: a caller that wants its changes kept calls Close.
  if (FIndex)
    FIndex->CloseFile();
  if (FBlob)
    FBlob->CloseFile();
  if (FData)
    FData->CloseFile();
}

// Returns the name as it is found on disk, which may differ in case, or the name as given when no
// single match is reported as found.
std::string TTableFiles::FileName(const std::string& extension) const {
  const std::string given = FFolder + FTableName + extension;
  const FoundFile found = FindOSFile(given);
  return found.state == FoundFileState::kFound ? found.name : given;
}

std::string TTableFiles::DataFileName() const {
  return FileName(DataEngine().DataExtension);
}

std::string TTableFiles::IndexFileName() const {
  return FileName(DataEngine().IndexExtension);
}

std::string TTableFiles::BlobFileName() const {
  return FileName(DataEngine().BlobExtension);
}

bool TTableFiles::Exists() const {
  // Every state other than kMissing counts as existing, including one for which FileName falls
  // back to the given name.
  return FindOSFile(FFolder + FTableName + DataEngine().DataExtension).state != FoundFileState::kMissing;
}

// An empty password leaves no cipher, so Encrypted() is false and buffers pass through unchanged.
void TTableFiles::UsePassword(const std::string& password) {
  FPassword = password;
  FCipher.reset();
  if (!password.empty()) {
    const TMD5Digest digest = MD5String(password);
    FCipher = DataEngine().Hooks().CryptoInit(digest.Bytes.data(), digest.Bytes.size());
  }
}

// The lookup holds a bare pointer to the data file, so the index file must be released before it.
// Open, Close, CloseAndDelete and the member order in the class all keep to this.
void TTableFiles::WireFieldLookup() {
  TDataFile* data = FData.get();
  FIndex->SetFieldLookup([data](uint16_t fieldNum) -> const TFieldDefinition* {
    return data->GetFieldDefinitionByNumber(fieldNum);
  });
}

void TTableFiles::Open(const std::string& password) {
  Close();
  FPassword = password;
  // Encrypted() stays false until CheckTablePassword accepts the password, even when one was
  // given.
  FCipher.reset();
  try {
    FData = std::make_unique<TDataFile>(DataEngine().FileLists(), *this);
    FData->SetFileName(DataFileName());
    FData->SetExclusive(true);
    FData->OpenFile();
    FIndex = std::make_unique<TIndexFile>(DataEngine().FileLists(), *this, FData->IndexPageSize());
    FIndex->SetFileName(IndexFileName());
    FIndex->SetExclusive(true);
    WireFieldLookup();
    FIndex->OpenFile();
    if (FData->BlobFieldCount() > 0) {
      FBlob = std::make_unique<TBlobFile>(DataEngine().FileLists(), *this, FData->BlobBlockSize());
      FBlob->SetFileName(BlobFileName());
      FBlob->SetExclusive(true);
      FBlob->OpenFile();
    }
  } catch (...) {
    // After a failure all three pointers are null, so IsOpen() is false and a later Close does
    // nothing.
    FBlob.reset();
    FIndex.reset();
    FData.reset();
    throw;
  }
}

void TTableFiles::CheckTablePassword(const TFileDigest& digest) {
  if (FPassword.empty() || TablePasswordDigest(FPassword) != digest) {
    TErrorContext context;
    context.TableName = FTableName;
    context.DatabaseName = FDatabaseName;
    RaiseError(QORVAN_NOTSUFFTABLERIGHTS, context);
  }
  // The cipher is built after the digest matches, so a wrong password never becomes a key.
  UsePassword(FPassword);
}

void TTableFiles::Create(bool withBlobFile, int32_t indexPageSize, int32_t blobBlockSize,
                         const std::string& password) {
  Close();
  // The cipher must exist before the files are created, so that what they write through this host
  // is enciphered from the start.
  UsePassword(password);
  try {
    FData = std::make_unique<TDataFile>(DataEngine().FileLists(), *this);
    FData->SetFileName(FFolder + FTableName + DataEngine().DataExtension);
    FData->SetExclusive(true);
    FData->CreateFile();
    FIndex = std::make_unique<TIndexFile>(DataEngine().FileLists(), *this, indexPageSize);
    FIndex->SetFileName(FFolder + FTableName + DataEngine().IndexExtension);
    FIndex->SetExclusive(true);
    WireFieldLookup();
    FIndex->CreateFile();
    FIndex->InitializeBuffers();
    if (withBlobFile) {
      FBlob = std::make_unique<TBlobFile>(DataEngine().FileLists(), *this, blobBlockSize);
      FBlob->SetFileName(FFolder + FTableName + DataEngine().BlobExtension);
      FBlob->SetExclusive(true);
      FBlob->CreateFile();
      FBlob->InitializeBuffers();
    }
  } catch (...) {
    CloseAndDelete();
    throw;
  }
}

// The data file goes last because its header has to reflect what was written to the others.
void TTableFiles::Flush() {
  if (!FData)
    return;
  if (FBlob) {
    FBlob->FlushBuffers();
    FBlob->WriteHeader(false);
  }
  FIndex->FlushBuffers();
  // The single | is deliberate: with || the index header would be skipped whenever the definitions
  // had been written.
  const bool indexWritten = FIndex->WriteIndexDefinitions(false) | FIndex->WriteHeader(false);
  FData->FlushBuffers();
  FData->WriteFieldDefinitions();
  // The data header's stamp tells other users that any of the three files changed.
  FData->WriteHeader(indexWritten || FWrittenTo);
  // Cleared after the last write, so a failed Flush keeps the mark for the next attempt.
  FWrittenTo = false;
}

void TTableFiles::Close() {
  if (!FData)
    return;
  // If this raises, the files stay open and their objects are kept.
  Flush();
  FIndex->CloseFile();
  if (FBlob)
    FBlob->CloseFile();
  FData->CloseFile();
  FBlob.reset();
  FIndex.reset();
  FData.reset();
}

// Works from the file objects, so nothing is deleted when none are open. Each file is closed
// before its deletion.
void TTableFiles::CloseAndDelete() {
  for (TEngineFile* file : {static_cast<TEngineFile*>(FIndex.get()), static_cast<TEngineFile*>(FBlob.get()),
                            static_cast<TEngineFile*>(FData.get())}) {
    if (!file)
      continue;
    file->CloseFile();
    if (OSFileExists(file->FileName()))
      DeleteOSFile(file->FileName());
  }
  FBlob.reset();
  FIndex.reset();
  FData.reset();
}

void TTableFiles::EncryptBuffer(uint8_t* buffer, size_t size) {
  if (FCipher)
    DataEngine().Hooks().Encrypt(*FCipher, buffer, size);
}

void TTableFiles::DecryptBuffer(uint8_t* buffer, size_t size) {
  if (FCipher)
    DataEngine().Hooks().Decrypt(*FCipher, buffer, size);
}

} // namespace qorvan
