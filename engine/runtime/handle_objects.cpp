/*
 * Hands out the lowest free handle for an object and finds the object again through a bitmap of
 * used handles and a slot array, where handle h sits in slot h - 1. Adding and setting end in
 * Register, and clearing, removing and freeing end in Unregister, so bitmap, slots and highest
 * handle change together. Lock words belong to handles rather than objects: unregistering by
 * itself leaves a word as it was.
 */
#include "engine/runtime/handle_objects.h"

#include <stdexcept>
#include <string>

#include "engine/runtime/general_error.h"

namespace qorvan {

THandleObjects::THandleObjects(int32_t maximumSize, bool objectsAreLockable)
    : FLockableObjects(objectsAreLockable), FObjectExpandCount(maximumSize / 16) {
  // FObjectExpandCount is the divisor in EnsureSlot, and a size below 16 would make it 0.
  if (maximumSize < 16)
    throw std::invalid_argument("A handle table needs at least 16 handles");
  FHandles.SetBitCount(maximumSize);
  if (FLockableObjects) {
    FObjectLocks = std::make_unique<TLockWord[]>(maximumSize);
    for (int32_t i = 0; i < maximumSize; ++i)
      FObjectLocks[i].store(0);
  }
}

THandleObjects::~THandleObjects() {
  FreeObjects();
}

void THandleObjects::EnsureSlot(int32_t handle) {
  if (static_cast<size_t>(handle) <= FObjects.size())
    return;
  // Rounds up to whole steps: with 1600 handles a step is 100, so handle 101 gives (101 + 99) /
  // 100 = 2 steps and 200 slots.
  const int32_t steps = (handle + FObjectExpandCount - 1) / FObjectExpandCount;
  FObjects.resize(static_cast<size_t>(steps) * FObjectExpandCount);
}

void THandleObjects::Register(int32_t handle, std::unique_ptr<THandleObject> value) {
  // Growing comes first, so a failed allocation leaves the bitmap without a bit for an object that
  // was never stored.
  EnsureSlot(handle);
  FHandles.SetBit(handle);
  value->FHandle = handle;
  FObjects[handle - 1] = std::move(value);
  if (handle > FNumObjects)
    FNumObjects = handle;
}

std::unique_ptr<THandleObject> THandleObjects::Unregister(int32_t handle) {
  FHandles.ClearBit(handle);
  std::unique_ptr<THandleObject> object = std::move(FObjects[handle - 1]);
  // The bit is already cleared, so the search goes down from the freed handle: with 1, 3 and 7 in
  // use, freeing 7 makes 3 the highest.
  if (handle == FNumObjects) {
    int32_t highest = handle;
    FNumObjects = FHandles.PriorBitSet(highest) ? highest : 0;
  }
  return object;
}

int32_t THandleObjects::AddObject(std::unique_ptr<THandleObject> value, bool acquireLock) {
  if (!value)
    throw std::invalid_argument("No object to add to the handle table");
  int32_t handle = 0;
  if (!FHandles.NextBitClear(handle))
    throw EGeneralError("Handle objects container capacity (" + std::to_string(MaximumSize()) + ") exceeded");
  Register(handle, std::move(value));
  // The object is registered by now, so a word still held from earlier use of this handle raises
  // with the object left in the table.
  if (acquireLock && FLockableObjects && !TryWriteLockWord(FObjectLocks[handle - 1], 1, 0))
    throw EGeneralError("Cannot lock new handle object (" + std::to_string(handle) + ")");
  return handle;
}

void THandleObjects::SetObject(std::unique_ptr<THandleObject> value) {
  if (!value)
    throw std::invalid_argument("No object to add to the handle table");
  const int32_t handle = value->FHandle;
  if (!ValidHandle(handle))
    throw EGeneralError("Invalid handle (" + std::to_string(handle) + ")");
  if (FHandles.BitSet(handle))
    throw EGeneralError("Handle (" + std::to_string(handle) + ") is already in use");
  Register(handle, std::move(value));
}

std::unique_ptr<THandleObject> THandleObjects::ClearObject(THandleObject* value) {
  const int32_t handle = value->FHandle;
  // Comparing the pointer keeps an object with a stale or foreign handle from unregistering
  // whichever object now uses that number.
  if (!ObjectExists(handle) || FObjects[handle - 1].get() != value)
    return nullptr;
  return Unregister(handle);
}

std::unique_ptr<THandleObject> THandleObjects::RemoveObject(THandleObject* value, bool releaseLock) {
  const int32_t handle = value->FHandle;
  // Zeroed before the lookup, so the object loses its handle even when null is returned; the local
  // copy serves the rest.
  value->FHandle = 0;
  if (!ObjectExists(handle) || FObjects[handle - 1].get() != value)
    return nullptr;
  if (releaseLock && FLockableObjects && !FFreeing)
    ReleaseWriteLockWord(FObjectLocks[handle - 1]);
  return Unregister(handle);
}

bool THandleObjects::ObjectExists(int32_t handle) const {
  return ValidHandle(handle) && FHandles.BitSet(handle);
}

THandleObject* THandleObjects::FindObject(int32_t handle) const {
  return ObjectExists(handle) ? FObjects[handle - 1].get() : nullptr;
}

bool THandleObjects::NextObject(int32_t& handle, THandleObject*& object) const {
  int32_t next = handle;
  if (!FHandles.NextBitSet(next))
    return false;
  handle = next;
  object = FObjects[next - 1].get();
  return true;
}

bool THandleObjects::LockObject(const THandleObject* value, uint32_t waitCount, uint32_t waitTime) {
  const int32_t handle = value->FHandle;
  if (!FLockableObjects || !ValidHandle(handle))
    return false;
  // Growing the slots here lets UnlockObject, which refuses handles beyond them, accept this
  // handle later.
  EnsureSlot(handle);
  return TryWriteLockWord(FObjectLocks[handle - 1], waitCount, waitTime);
}

bool THandleObjects::UnlockObject(const THandleObject* value) {
  const int32_t handle = value->FHandle;
  if (!FLockableObjects || !ValidHandle(handle) || static_cast<size_t>(handle) > FObjects.size())
    return false;
  return ReleaseWriteLockWord(FObjectLocks[handle - 1]);
}

std::vector<std::unique_ptr<THandleObject>> THandleObjects::ClearObjects() {
  std::vector<std::unique_ptr<THandleObject>> objects;
  for (int32_t handle = 0; FHandles.NextBitSet(handle);)
    objects.push_back(Unregister(handle));
  return objects;
}

void THandleObjects::FreeObjects() {
  // Resets the flag on every way out of the function.
  struct FreeingFlag {
    bool& flag;
    explicit FreeingFlag(bool& f) : flag(f) { flag = true; }
    ~FreeingFlag() { flag = false; }
  } freeing(FFreeing);
  // An object's destructor may call back into this table (RemoveObject of itself finds nothing).
  for (int32_t handle = 0; FHandles.NextBitSet(handle);)
    Unregister(handle).reset();
}

} // namespace qorvan
