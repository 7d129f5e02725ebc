#pragma once

// Tables of objects addressed by small integer handles (1 … MaximumSize; 0 is none): a session's open
// databases, a cursor's filters and BLOB buffers, the server's sessions, statements and cursors.
//
// Ownership: the table owns every object registered in it and frees them in FreeObjects and in its
// destructor. ClearObject, RemoveObject and ClearObjects unregister objects and hand them back to the
// caller. The table has no lock of its own: its owner serialises calls. In a lockable table each handle
// also has a lock word that threads take to hold one object exclusively without blocking the table;
// the lock words are allocated once and never move, so a thread may wait on one while the table grows.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/runtime/data_bitmap.h"
#include "engine/runtime/lock_word.h"

namespace qorvan {

// Base of every engine object addressed by a handle. Handle 0 means "not registered".
class THandleObject {
public:
  THandleObject() = default;
  THandleObject(const THandleObject&) = delete;
  THandleObject& operator=(const THandleObject&) = delete;
  virtual ~THandleObject() = default;

  int32_t GetHandle() const { return FHandle; }
  // For objects registered with SetObject under a handle given elsewhere.
  void SetHandle(int32_t handle) { FHandle = handle; }

private:
  friend class THandleObjects;
  int32_t FHandle = 0;
};

class THandleObjects {
public:
  // maximumSize of at least 16 (std::invalid_argument otherwise).
  THandleObjects(int32_t maximumSize, bool objectsAreLockable);
  THandleObjects(const THandleObjects&) = delete;
  THandleObjects& operator=(const THandleObjects&) = delete;
  ~THandleObjects();

  // Registers the object under the lowest free handle, writes the handle into it and returns it. With
  // acquireLock in a lockable table the handle's lock word is taken at once (one try). Raises
  // EGeneralError "Handle objects container capacity (<MaximumSize>) exceeded" when every handle is in
  // use (the object is then freed), and "Cannot lock new handle object (<handle>)" when the lock is
  // held (the object stays registered).
  int32_t AddObject(std::unique_ptr<THandleObject> value, bool acquireLock);

  // Registers the object under the handle it already holds. Raises EGeneralError for a handle outside
  // 1 … MaximumSize or one already in use (the object is then freed).
  void SetObject(std::unique_ptr<THandleObject> value);

  // Unregisters the object and gives it back (null when it was not registered here). Its handle stays.
  std::unique_ptr<THandleObject> ClearObject(THandleObject* value);

  // Unregisters the object and gives it back (null when it was not registered here); with releaseLock
  // in a lockable table, outside FreeObjects, its lock word is released. The object's handle always
  // becomes 0.
  std::unique_ptr<THandleObject> RemoveObject(THandleObject* value, bool releaseLock);

  // Handles outside 1 … MaximumSize give false / null.
  bool ObjectExists(int32_t handle) const;
  THandleObject* FindObject(int32_t handle) const;

  // The next registered handle above `handle` (start with 0) and its object; false at the end.
  bool NextObject(int32_t& handle, THandleObject*& object) const;

  // Takes the object's lock word for writing: waitCount tries, waitTime ms apart. False when the table
  // is not lockable, the handle is invalid or every try failed.
  bool LockObject(const THandleObject* value, uint32_t waitCount, uint32_t waitTime);
  // Releases it; false when not lockable, invalid, beyond the slots made so far, or not held.
  bool UnlockObject(const THandleObject* value);

  // Unregisters every object and gives them back in handle order.
  std::vector<std::unique_ptr<THandleObject>> ClearObjects();
  // Unregisters and frees every object in handle order.
  void FreeObjects();

  // The highest handle in use (0 when the table is empty).
  int32_t NumObjects() const { return FNumObjects; }
  int32_t MaximumSize() const { return FHandles.GetBitCount(); }
  bool Lockable() const { return FLockableObjects; }

private:
  bool ValidHandle(int32_t handle) const { return handle >= 1 && handle <= MaximumSize(); }
  // Grows the slots to hold `handle`, in steps of MaximumSize / 16.
  void EnsureSlot(int32_t handle);
  void Register(int32_t handle, std::unique_ptr<THandleObject> value);
  std::unique_ptr<THandleObject> Unregister(int32_t handle);

  TDataBitmap FHandles;
  bool FLockableObjects;
  bool FFreeing = false;
  std::vector<std::unique_ptr<THandleObject>> FObjects; // slot h - 1 holds handle h
  std::unique_ptr<TLockWord[]> FObjectLocks;            // MaximumSize words when lockable
  int32_t FNumObjects = 0;
  int32_t FObjectExpandCount;
};

} // namespace qorvan
