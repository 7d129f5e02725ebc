#pragma once

// An engine file: a file on disk or in the in-memory database, named by the engine and, while open,
// holding one logical handle on the process-wide shared file (TBaseFile) that the file lists give out.
// Table files, backups, copies and the lock file are engine files.
//
// Unlike the shared file, an engine file raises: a missing file is 11010, a failed open or create the
// code the file lists return, a short or failed read 9217 and a short or failed write 9218, each with
// ProperFileName as the table in the error's context (ErrorContext adds more for table files).
// One engine file is used by one thread at a time; the shared file below it is shared by all.

#include "engine/runtime/engine_error.h"
#include "engine/storage/file_copy.h"
#include "engine/storage/file_lists.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorvan {

class TEngineFile {
public:
  explicit TEngineFile(TSharedFileLists& fileLists);
  virtual ~TEngineFile();
  TEngineFile(const TEngineFile&) = delete;
  TEngineFile& operator=(const TEngineFile&) = delete;

  // The name put into error messages; table files give their table's name.
  virtual std::string ProperFileName() const { return FFileName; }
  // The context an error of this file is raised with.
  virtual TErrorContext ErrorContext() const;

  virtual void OpenFile();
  virtual void CloseFile();
  virtual void CreateFile();
  virtual void DeleteFile();
  virtual void RenameFile(const std::string& newName);
  // Copies the whole file to a new file (compressed at 1..9, byte for byte at 0).
  virtual void CopyToFile(const std::string& newName, int compression, void* clientData = nullptr,
                          TCopyFileCallback callback = nullptr, int progressPercent = 10);
  // Replaces this file's contents with the copy in the file fromName (compressed or not).
  virtual void CopyFromFile(const std::string& fromName, void* clientData = nullptr,
                            TCopyFileCallback callback = nullptr, int progressPercent = 10);
  // Writes a copy of this whole file at the other file's position.
  virtual void CopyTo(TEngineFile& target, int compression, void* clientData = nullptr,
                      TCopyFileCallback callback = nullptr, int progressPercent = 10);
  // Replaces this file's contents with the copy embedded at the other file's position, totalBytes long
  // before compression.
  virtual void CopyFrom(TEngineFile& source, int64_t totalBytes, void* clientData = nullptr,
                        TCopyFileCallback callback = nullptr, int progressPercent = 10);
  // Reads past the copy embedded at the other file's position.
  virtual void SkipFrom(TEngineFile& source, int64_t totalBytes);

  // Reads at the position; raises 9217 when fewer bytes came, unless ignoreLessBytes. Returns the count.
  virtual int32_t Read(void* buffer, int32_t numBytes, bool ignoreLessBytes = false);
  // One length byte (always strict), then that many characters.
  virtual int32_t ReadString(std::string& buffer, bool ignoreLessBytes = false);
  // Writes at the position; raises 9218 unless every byte was written. 0 bytes ends the file here.
  virtual void Write(const void* buffer, int32_t numBytes);
  // Read and Write at `position` in one transfer, with their errors; the position afterwards is not
  // defined (seek before going on at the position).
  int32_t ReadAt(int64_t position, void* buffer, int32_t numBytes, bool ignoreLessBytes = false);
  void WriteAt(int64_t position, const void* buffer, int32_t numBytes);
  // Writes at once, without the hooks WriteAt calls: for bytes WriteAt deferred.
  void WriteAtNow(int64_t position, const void* buffer, int32_t numBytes);
  // One length byte (at most 255) and that many characters.
  void WriteString(const std::string& buffer);
  // Forces the file's data to the disk; false when that failed or nothing is open.
  virtual bool Flush();
  // Has the system start writing what was written to the file to the disk, without waiting: a Flush
  // soon after then waits for less. Guarantees nothing by itself.
  void StartWriteBack();
  // Copies what the file holds at [position, position + count) from memory when this object knows
  // those bytes exactly without reading them; false (nothing copied) otherwise.
  virtual bool CopyKnownBytes(int64_t position, uint8_t* into, int32_t count) {
    (void)position, (void)into, (void)count;
    return false;
  }
  // Forgets every byte CopyKnownBytes could answer (the file was written by other means).
  virtual void ForgetKnownBytes() {}

  int64_t Seek(int64_t position, int from);
  int64_t GetPos() { return Seek(0, 1); }
  // The file's size; the position is left where it was.
  int64_t GetSize();
  // The file's size as this object last learned it (from GetSize, then from its own writes), asking
  // the system only when it does not know. Whoever learns that another writer may have changed the
  // file (a detected change of another user, a journal put back) calls ForgetKnownSize; opening,
  // closing, creating, copying into and truncating the file forget it here.
  int64_t KnownSize();
  void ForgetKnownSize() { FKnownSize = -1; }
  bool LockRegion(int64_t offset, int64_t lockLength, bool lockIt);
  // Locks every byte of [offset, offset + lockLength - 1] as a range of its own, with one call.
  bool LockRegionRun(int64_t offset, int64_t lockLength);
  // Unlocks the ranges locked one after the other over [offset, offset + lockLength - 1] at once.
  bool UnlockRegionRun(int64_t offset, int64_t lockLength);
  // Unlocks the one-byte ranges at `offsets` (ascending) at once when nothing else this file holds
  // lies between them; false, nothing unlocked, otherwise.
  bool UnlockRegionBytes(const std::vector<int64_t>& offsets);
  bool Exists();
  // Enter and leave the shared file's file section around a seek and its transfer.
  void LockFile();
  void UnlockFile();

  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool value) { FInMemory = value; }
  TBaseFile* BaseFile() const { return FBaseFile; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value) { FFileName = value; }
  int32_t Handle() const { return FHandle; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool IsOpen() const { return FIsOpen; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool value) { FHidden = value; }
  TSharedFileLists& FileLists() const { return FFileLists; }

protected:
  // Called by WriteAt before `count` bytes at `position` are written.
  virtual void BeforeWriteAt(int64_t position, int32_t count) { (void)position, (void)count; }
  // Called by WriteAt after BeforeWriteAt: true when the bytes were taken to be written later
  // (WriteAtNow), so that WriteAt writes nothing now.
  virtual bool DeferWriteAt(int64_t position, const void* buffer, int32_t count) {
    (void)position, (void)buffer, (void)count;
    return false;
  }
  // Raises code with this file's context.
  [[noreturn]] void Raise(uint16_t code) const;
  // Raises 9217 when no shared file is held.
  void RequireOpen() const;
  // Raises -result when it is negative.
  void Check(int32_t result) const {
    if (result < 0)
      Raise(static_cast<uint16_t>(-result));
  }

private:
  TSharedFileLists& FFileLists;
  bool FInMemory = false;
  TBaseFile* FBaseFile = nullptr; // owned by the file lists
  std::string FFileName;
  int32_t FHandle = 0;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FIsOpen = false;
  // -1 while unknown (KnownSize).
  int64_t FKnownSize = -1;
  bool FTemporary = false;
  bool FHidden = false;
};

// Holds an engine file's file section for a scope.
class TFileSectionGuard {
public:
  explicit TFileSectionGuard(TEngineFile& file) : FFile(file) { FFile.LockFile(); }
  ~TFileSectionGuard() { FFile.UnlockFile(); }
  TFileSectionGuard(const TFileSectionGuard&) = delete;
  TFileSectionGuard& operator=(const TFileSectionGuard&) = delete;

private:
  TEngineFile& FFile;
};

} // namespace qorvan
