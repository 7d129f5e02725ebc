/*
 * Gives engine code one handle on a shared file and turns negative results and short transfers
 * from below into raised errors. OpenFile and CreateFile obtain FBaseFile and FHandle from the
 * file lists, transfers go through them, and CloseFile gives them back. An open object has to be
 * closed before it is opened or created again, because both overwrite the handle held. FKnownSize
 * remembers the size: WriteAtNow keeps it current, and operations whose effect is not followed
 * here drop it.
 */
#include "engine/storage/engine_file.h"

#include "engine/os/error_codes.h"
#include "engine/os/os_file.h"

#include <algorithm>

namespace qorvan {

TEngineFile::TEngineFile(TSharedFileLists& fileLists) : FFileLists(fileLists) {
}

TEngineFile::~TEngineFile() {
  // Works on the members directly, as a virtual CloseFile called from here would not reach a
  // derived class. After CloseFile the handle is 0, so it is not given back twice.
  if (FHandle > 0 && FBaseFile)
    FFileLists.CloseFile(FBaseFile, FInMemory, FHandle);
}

TErrorContext TEngineFile::ErrorContext() const {
  TErrorContext context;
  context.TableName = ProperFileName();
  return context;
}

void TEngineFile::Raise(uint16_t code) const {
  RaiseError(code, ErrorContext());
}

void TEngineFile::OpenFile() {
  ForgetKnownSize();
  if (!Exists())
    Raise(QORVAN_OSENOENT);
  FMarkedReadOnly = false;
  // A local copy goes to the file lists, so an open that fails, raising in Check, leaves FReadOnly
  // as the caller set it.
  bool readOnly = FReadOnly;
  TBaseFile* file = nullptr;
  const int32_t result = FFileLists.OpenFile(
      FFileName, file, FMarkedReadOnly, readOnly,
      {.InMemory = FInMemory, .Exclusive = FExclusive, .Temporary = FTemporary, .Hidden = FHidden});
  Check(result);
  FReadOnly = readOnly;
  FBaseFile = file;
  FHandle = result;
  FIsOpen = true;
}

void TEngineFile::CreateFile() {
  ForgetKnownSize();
  TBaseFile* file = nullptr;
  const int32_t result = FFileLists.CreateFile(
      FFileName, file, {.InMemory = FInMemory, .Temporary = FTemporary, .Hidden = FHidden});
  Check(result);
  FBaseFile = file;
  FHandle = result;
  FReadOnly = false;
  FMarkedReadOnly = false;
  FIsOpen = true;
}

void TEngineFile::CloseFile() {
  ForgetKnownSize();
  if (FHandle > 0 && FBaseFile)
    FFileLists.CloseFile(FBaseFile, FInMemory, FHandle);
  FBaseFile = nullptr;
  FHandle = 0;
  FIsOpen = false;
}

void TEngineFile::DeleteFile() {
  ForgetKnownSize();
  Check(FFileLists.DeleteFile(FFileName, FInMemory, FTemporary));
}

void TEngineFile::RenameFile(const std::string& newName) {
  ForgetKnownSize();
  Check(FFileLists.RenameFile(FFileName, FInMemory, newName));
  // Reached only when the rename succeeded, so after a failure the object keeps its old name.
  FFileName = newName;
}

void TEngineFile::CopyToFile(const std::string& newName, int compression, void* clientData,
                             TCopyFileCallback callback, int progressPercent) {
  RequireOpen();
  Check(qorvan::CopyToFile(FFileLists, *FBaseFile, FHandle, FInMemory, newName, compression,
                           {clientData, callback, progressPercent}));
}

void TEngineFile::CopyFromFile(const std::string& fromName, void* clientData, TCopyFileCallback callback,
                               int progressPercent) {
  RequireOpen();
  ForgetKnownSize();
  const int32_t result = qorvan::CopyFromFile(FFileLists, *FBaseFile, FHandle, FInMemory, fromName,
                                              {clientData, callback, progressPercent});
  if (result < 0) {
    // Built from FFileName, so unlike with Check an overridden ProperFileName or ErrorContext does
    // not show in this error.
    TErrorContext context;
    context.TableName = FFileName;
    RaiseError(static_cast<uint16_t>(-result), context);
  }
}

void TEngineFile::CopyTo(TEngineFile& target, int compression, void* clientData, TCopyFileCallback callback,
                         int progressPercent) {
  RequireOpen();
  target.RequireOpen();
  // Dropped before the copy, since one that fails halfway may already have changed the target's
  // size.
  target.ForgetKnownSize();
  Check(CopyToHandle(*FBaseFile, FHandle, *target.FBaseFile, target.FHandle, compression,
                     {clientData, callback, progressPercent}));
}

void TEngineFile::CopyFrom(TEngineFile& source, int64_t totalBytes, void* clientData,
                           TCopyFileCallback callback, int progressPercent) {
  RequireOpen();
  source.RequireOpen();
  ForgetKnownSize();
  Check(CopyFromHandle(*FBaseFile, FHandle, *source.FBaseFile, source.FHandle, totalBytes,
                       {clientData, callback, progressPercent}));
}

// This object's own file need not be open: it only lends its context to a failed skip, while a
// closed source raises with the source's own.
void TEngineFile::SkipFrom(TEngineFile& source, int64_t totalBytes) {
  source.RequireOpen();
  Check(SkipFromHandle(*source.FBaseFile, source.FHandle, totalBytes));
}

void TEngineFile::RequireOpen() const {
  if (!FBaseFile)
    Raise(QORVAN_READERR);
}

int32_t TEngineFile::Read(void* buffer, int32_t numBytes, bool ignoreLessBytes) {
  if (!FBaseFile)
    Raise(QORVAN_READERR);
  const int32_t count = FBaseFile->Read(FHandle, buffer, numBytes);
  if (count < 0 || (count < numBytes && !ignoreLessBytes))
    Raise(QORVAN_READERR);
  return count;
}

int32_t TEngineFile::ReadAt(int64_t position, void* buffer, int32_t numBytes, bool ignoreLessBytes) {
  if (!FBaseFile)
    Raise(QORVAN_READERR);
  const int32_t count = FBaseFile->ReadAt(FHandle, position, buffer, numBytes);
  if (count < 0 || (count < numBytes && !ignoreLessBytes))
    Raise(QORVAN_READERR);
  return count;
}

void TEngineFile::WriteAt(int64_t position, const void* buffer, int32_t numBytes) {
  if (!FBaseFile)
    Raise(QORVAN_WRITEERR);
  // Runs before the bytes are deferred or written, so an override sees the file as it was before
  // this write. Deferred bytes leave FKnownSize alone until WriteAtNow writes them.
  BeforeWriteAt(position, numBytes);
  if (!DeferWriteAt(position, buffer, numBytes))
    WriteAtNow(position, buffer, numBytes);
}

void TEngineFile::WriteAtNow(int64_t position, const void* buffer, int32_t numBytes) {
  if (!FBaseFile)
    Raise(QORVAN_WRITEERR);
  const int32_t count = FBaseFile->WriteAt(FHandle, position, buffer, numBytes);
  if (count < 0 || count < numBytes) {
    ForgetKnownSize(); // part of the bytes may have gone out
    Raise(QORVAN_WRITEERR);
  }
  // Grows only a size that is known: from 1000, 200 bytes at 900 give 1100 and 50 bytes at 100
  // leave 1000. From -1, the end of this write would pass for the size of a file that may be
  // longer.
  if (FKnownSize >= 0)
    FKnownSize = std::max(FKnownSize, position + numBytes);
}

int32_t TEngineFile::ReadString(std::string& buffer, bool ignoreLessBytes) {
  uint8_t length = 0;
  Read(&length, 1, false);
  buffer.assign(length, '\0');
  const int32_t count = Read(buffer.data(), length, ignoreLessBytes);
  // With ignoreLessBytes, a length of 10 and 7 bytes read leave 7 characters; without the resize
  // three zero characters would follow.
  buffer.resize(count);
  return count;
}

void TEngineFile::Write(const void* buffer, int32_t numBytes) {
  if (!FBaseFile)
    Raise(QORVAN_WRITEERR);
  // At a position this object does not follow, or a cut of the file.
  ForgetKnownSize();
  const int32_t count = FBaseFile->Write(FHandle, buffer, numBytes);
  if (count < 0 || count < numBytes)
    Raise(QORVAN_WRITEERR);
}

void TEngineFile::WriteString(const std::string& buffer) {
  // The length has one byte, so longer text is cut: 300 characters become 255, where the bare cast
  // would have written 44.
  const uint8_t length = static_cast<uint8_t>(buffer.size() > 255 ? 255 : buffer.size());
  Write(&length, 1);
  Write(buffer.data(), length);
}

bool TEngineFile::Flush() {
  return FBaseFile && FBaseFile->Flush(FHandle);
}

void TEngineFile::StartWriteBack() {
  const int handle = FBaseFile != nullptr ? FBaseFile->OSHandle() : -1;
  if (handle >= 0)
    StartOSFileWriteBack(handle);
}

int64_t TEngineFile::Seek(int64_t position, int from) {
  return FBaseFile ? FBaseFile->Seek(FHandle, position, from) : 0;
}

int64_t TEngineFile::KnownSize() {
  if (FKnownSize >= 0)
    return FKnownSize;
  const int64_t size = GetSize();
  // 0 is also what GetSize answers when the system could not tell: asked again next time.
  if (size > 0)
    FKnownSize = size;
  return size;
}

int64_t TEngineFile::GetSize() {
  if (!FBaseFile)
    return 0;
  if (const int64_t tracked = FBaseFile->TrackedSize(); tracked >= 0)
    return tracked;
  return FBaseFile->GetFileSize();
}

bool TEngineFile::LockRegion(int64_t offset, int64_t lockLength, bool lockIt) {
  if (!FBaseFile)
    return false;
  return lockIt ? FBaseFile->Lock(offset, lockLength) : FBaseFile->Unlock(offset, lockLength);
}

bool TEngineFile::LockRegionRun(int64_t offset, int64_t lockLength) {
  return FBaseFile && FBaseFile->LockRun(offset, lockLength);
}

bool TEngineFile::UnlockRegionRun(int64_t offset, int64_t lockLength) {
  return FBaseFile && FBaseFile->UnlockRun(offset, lockLength);
}

bool TEngineFile::UnlockRegionBytes(const std::vector<int64_t>& offsets) {
  return FBaseFile && FBaseFile->UnlockBytes(offsets);
}

bool TEngineFile::Exists() {
  // Goes by name, not by handle, which lets OpenFile ask before it holds anything.
  return FFileLists.FileExists(FFileName, FInMemory, FHidden);
}

void TEngineFile::LockFile() {
  // LockFile and UnlockFile each test FBaseFile anew, so the file must not be opened or closed
  // between them: a CloseFile inside a TFileSectionGuard would make UnlockFile skip the section
  // entered here.
  if (FBaseFile)
    FBaseFile->LockFileSection();
}

void TEngineFile::UnlockFile() {
  if (FBaseFile)
    FBaseFile->UnlockFileSection();
}

} // namespace qorvan
