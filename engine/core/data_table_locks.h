#pragma once

// TDataTableLocks: one table's entry in its database's lock file (its slot number TableID and name) and
// the lock-file locks this process holds for it through that directory: a read byte at a random slot
// of the table's read/write area, the whole area (write), and the table's transaction byte.
//
// Owned by its TDataDirectoryLocks; used on the directory's session thread. The directory-wide locks
// set and clear lsTransLocked / lsWriteLocked on every entry so that ReadLock and WriteLock know their
// regions are already covered. A failed lock leaves the states as they were. Errors carry the table's
// name and the database's name: 10225-10228 for read and write locks, 10229/10230 for the
// transaction byte. In a read-only directory every lock succeeds without locking anything.

#include <cstdint>
#include <functional>
#include <string>

namespace qorvan {

class TDataDirectoryLocks;

enum class TLockState : uint8_t { lsReadLocked = 1, lsWriteLocked = 2, lsTransLocked = 4 };

// A set of TLockState.
class TLockStates {
public:
  bool Contains(TLockState state) const { return (FBits & static_cast<uint8_t>(state)) != 0; }
  bool Empty() const { return FBits == 0; }
  void Include(TLockState state) { FBits |= static_cast<uint8_t>(state); }
  void Exclude(TLockState state) { FBits &= static_cast<uint8_t>(~static_cast<uint8_t>(state)); }
  bool operator==(const TLockStates&) const = default;

private:
  uint8_t FBits = 0;
};

class TDataTableLocks {
public:
  TDataTableLocks(TDataDirectoryLocks& owner, int32_t tableID, std::string tableName);
  TDataTableLocks(const TDataTableLocks&) = delete;
  TDataTableLocks& operator=(const TDataTableLocks&) = delete;

  // Takes a read byte of the table's area (ReadLockRetries / ReadLockWaitTime). False without locking
  // when any state is already set (a write area or transaction byte held here excludes every writer).
  // Raises 10225. `beforeWait`, when given, runs once before the first wait for the byte.
  bool ReadLock(const std::function<void()>& beforeWait = {});
  // Only with lsReadLocked: gives the byte back. Raises 10226.
  void ReadUnlock();
  // Takes, with transLock, the transaction byte first (unless already held), then the whole area, both
  // with WriteLockRetries / WriteLockWaitTime. False at once when the area is held here; otherwise true
  // exactly when this call took the transaction byte (callers run change detection only then). On
  // failure gives back a transaction byte it took and raises 10227.
  bool WriteLock(bool transLock);
  // Only with lsWriteLocked: gives the area back and, with transUnlock, the transaction byte. Raises
  // 10228.
  void WriteUnlock(bool transUnlock);
  // Takes the transaction byte (TransLockRetries / TransLockWaitTime); false when already held. Raises
  // 10229.
  bool TransLock();
  // Only with lsTransLocked: gives it back. Raises 10230.
  void TransUnlock();

  int32_t TableID() const { return FTableID; }
  const std::string& TableName() const { return FTableName; }
  TLockStates LockStates() const { return FLockStates; }
  uint16_t ReadSlot() const { return FReadSlot; }
  std::string ProperDataDirectoryName() const;
  TDataDirectoryLocks& DataDirectoryLocks() const { return FDataDirectoryLocks; }

private:
  friend class TDataDirectoryLocks;
  [[noreturn]] void RaiseTableError(uint16_t code) const;
  void SetState(TLockState state, bool on) { on ? FLockStates.Include(state) : FLockStates.Exclude(state); }
  // Gives back whatever this entry holds, ignoring failures (the directory is going away).
  void ReleaseAll();

  TDataDirectoryLocks& FDataDirectoryLocks;
  int32_t FTableID;
  std::string FTableName;
  TLockStates FLockStates;
  uint16_t FReadSlot = 0;
};

} // namespace qorvan
