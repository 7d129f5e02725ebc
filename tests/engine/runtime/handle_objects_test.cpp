/*
 * Checks a fixed-capacity table that owns objects and gives them small integer handles starting at
 * 1. Objects go in as unique pointers and come back out the same way, so dropping a returned
 * pointer destroys the object. Each test object writes its id to a list when destroyed, which lets
 * the tests see when that happens. A table can also be created with a lock for each slot, and the
 * last test covers how those locks are taken, kept and released.
 */
#include "engine/runtime/handle_objects.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/runtime/general_error.h"

namespace qorvan {
namespace handle_objects_test {

// An object that records its destruction in a list the test owns.
class Tracked : public THandleObject {
public:
  // The list is held by plain pointer and must outlive the object, so the tests declare it before
  // the table.
  Tracked(int id, std::vector<int>* freed) : FId(id), FFreed(freed) {}
  ~Tracked() override { FFreed->push_back(FId); }
  int FId;
  std::vector<int>* FFreed;
};

std::unique_ptr<Tracked> Make(int id, std::vector<int>& freed) {
  return std::make_unique<Tracked>(id, &freed);
}

TEST(HandleObjects, HandlesAreTheLowestFreeAndReused) {
  std::vector<int> freed;
  THandleObjects table(64, false);
  EXPECT_EQ(table.AddObject(Make(1, freed), false), 1);
  EXPECT_EQ(table.AddObject(Make(2, freed), false), 2);
  // Despite its name, this points to the second object, which has handle 2.
  THandleObject* third = table.FindObject(2);
  EXPECT_EQ(table.AddObject(Make(3, freed), false), 3);
  EXPECT_EQ(table.NumObjects(), 3);

  std::unique_ptr<THandleObject> removed = table.RemoveObject(third, false);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->GetHandle(), 0);
  EXPECT_FALSE(table.ObjectExists(2));
  // Handle 2 is given out again although 3 is still in use, because the lowest free slot wins.
  EXPECT_EQ(table.AddObject(Make(4, freed), false), 2);
  // Object 2 has left the table but is still owned by removed, so nothing has been destroyed yet.
  EXPECT_TRUE(freed.empty());
  removed.reset();
  EXPECT_EQ(freed, (std::vector<int>{2}));

  for (int id = 5; table.NumObjects() < 64; ++id)
    table.AddObject(Make(id, freed), false);
  try {
    table.AddObject(Make(99, freed), false);
    FAIL() << "no exception";
  } catch (const EGeneralError& e) {
    EXPECT_STREQ(e.what(), "Handle objects container capacity (64) exceeded");
  }
  EXPECT_EQ(freed.back(), 99); // the refused object is not leaked
}

TEST(HandleObjects, RemovingAnUnregisteredObjectStillClearsItsHandle) {
  std::vector<int> freed;
  THandleObjects table(16, false);
  // This object lives on the stack, so the table must never return it as an owning pointer, which
  // would then try to delete it.
  Tracked stranger(7, &freed);
  stranger.SetHandle(5);
  EXPECT_FALSE(table.RemoveObject(&stranger, true));
  EXPECT_EQ(stranger.GetHandle(), 0);
  EXPECT_FALSE(table.RemoveObject(&stranger, true)); // handle 0
  // An object claiming a handle that holds another object does not take it away.
  table.AddObject(Make(1, freed), false);
  // Slot 1 belongs to another object, so the table has to compare the object itself and not just
  // its handle.
  stranger.SetHandle(1);
  EXPECT_FALSE(table.ClearObject(&stranger));
  EXPECT_TRUE(table.ObjectExists(1));
}

TEST(HandleObjects, LookUpAndWalkInHandleOrder) {
  std::vector<int> freed;
  THandleObjects table(32, false);
  for (int id = 1; id <= 5; ++id)
    table.AddObject(Make(id, freed), false);
  table.RemoveObject(table.FindObject(2), false);
  table.RemoveObject(table.FindObject(5), false);
  // Three objects remain, with handles 1, 3 and 4. The result matches the highest handle in use,
  // not the number of objects.
  EXPECT_EQ(table.NumObjects(), 4);

  std::vector<int32_t> handles;
  THandleObject* object = nullptr;
  // NextObject moves both arguments on to the next occupied slot and returns false at the end, so
  // the loop starts at 0 and has no step of its own.
  for (int32_t handle = 0; table.NextObject(handle, object);) {
    handles.push_back(handle);
    EXPECT_EQ(object->GetHandle(), handle);
  }
  EXPECT_EQ(handles, (std::vector<int32_t>{1, 3, 4}));
  // These are zero, a negative handle, one past the capacity of 32, and a slot that was emptied
  // above.
  for (int32_t bad : {0, -1, 33, 2})
    EXPECT_EQ(table.FindObject(bad), nullptr) << bad;
}

TEST(HandleObjects, SetObjectUsesTheHandleTheObjectHolds) {
  std::vector<int> freed;
  THandleObjects table(16, false);
  auto object = Make(1, freed);
  object->SetHandle(9);
  // The plain pointer is taken before the move, which leaves object empty.
  THandleObject* raw = object.get();
  table.SetObject(std::move(object));
  EXPECT_EQ(table.FindObject(9), raw);
  EXPECT_EQ(table.AddObject(Make(2, freed), false), 1);

  auto clash = Make(3, freed);
  // Slot 9 is already taken, and 17 below lies beyond the capacity of 16; both are refused.
  clash->SetHandle(9);
  EXPECT_THROW(table.SetObject(std::move(clash)), EGeneralError);
  auto outside = Make(4, freed);
  outside->SetHandle(17);
  EXPECT_THROW(table.SetObject(std::move(outside)), EGeneralError);

  std::unique_ptr<THandleObject> back = table.ClearObject(raw);
  EXPECT_EQ(back.get(), raw);
  EXPECT_EQ(raw->GetHandle(), 9); // ClearObject keeps the handle
  EXPECT_FALSE(table.ObjectExists(9));
}

TEST(HandleObjects, ClearGivesObjectsBackAndFreeFreesThemInOrder) {
  std::vector<int> freed;
  {
    THandleObjects table(16, false);
    for (int id = 1; id <= 3; ++id)
      table.AddObject(Make(id, freed), false);
    std::vector<std::unique_ptr<THandleObject>> back = table.ClearObjects();
    EXPECT_EQ(back.size(), 3u);
    EXPECT_TRUE(freed.empty());
    EXPECT_EQ(table.NumObjects(), 0);
    back.clear();
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
    freed.clear();
    for (int id = 4; id <= 6; ++id)
      table.AddObject(Make(id, freed), false);
    // Ids 4 to 6 received handles 1 to 3, so this destroys id 4. The list is then emptied so that
    // it shows just what the destructor frees.
    table.RemoveObject(table.FindObject(1), false).reset();
    freed.clear();
  }
  // The destructor frees what is still registered, in handle order.
  EXPECT_EQ(freed, (std::vector<int>{5, 6}));
}

TEST(HandleObjects, LockableEntriesAreTakenExclusively) {
  std::vector<int> freed;
  THandleObjects table(16, true);
  table.AddObject(Make(1, freed), true);
  THandleObject* first = table.FindObject(1);
  // The lock is not recursive: even the thread that added the object cannot take it again.
  EXPECT_FALSE(table.LockObject(first, 1, 0)); // held since it was added
  EXPECT_TRUE(table.UnlockObject(first));
  EXPECT_FALSE(table.UnlockObject(first)); // not held any more

  // Another thread waits for the lock until its holder lets go.
  ASSERT_TRUE(table.LockObject(first, 1, 0));
  bool taken = false;
  std::thread other([&] { taken = table.LockObject(first, kInfiniteLockTries, 1); });
  // The pause gives the other thread time to start waiting. If it starts late, it finds the lock
  // free and the result is the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(table.UnlockObject(first));
  other.join();
  EXPECT_TRUE(taken);

  // A slot whose lock is still held cannot take a new object with its lock.
  std::unique_ptr<THandleObject> removed = table.RemoveObject(first, false);
  try {
    // Removing the first object without release left slot 1 locked. The new object is already
    // registered when the exception is thrown, which is why the next step can find it under handle
    // 1 and remove it.
    table.AddObject(Make(2, freed), true);
    FAIL() << "no exception";
  } catch (const EGeneralError& e) {
    EXPECT_STREQ(e.what(), "Cannot lock new handle object (1)");
  }
  // RemoveObject with release frees the lock for the next object.
  EXPECT_TRUE(table.RemoveObject(table.FindObject(1), true));
  EXPECT_EQ(table.AddObject(Make(3, freed), true), 1);

  THandleObjects plain(16, false);
  // In a table without locks the request for a lock is ignored when adding, while locking and
  // unlocking report false.
  plain.AddObject(Make(4, freed), true);
  EXPECT_FALSE(plain.LockObject(plain.FindObject(1), 1, 0));
  EXPECT_FALSE(plain.UnlockObject(plain.FindObject(1)));
  // A capacity of 15 is refused, whereas 16 is accepted above.
  EXPECT_THROW(THandleObjects(15, false), std::invalid_argument);
}

} // namespace handle_objects_test
} // namespace qorvan
