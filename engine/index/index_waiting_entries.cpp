// Index entries a writer holds back: the file inserts them before anyone else looks at the indexes
// they belong to, and a failed insert leaves those indexes unusable until the rollback.

#include "engine/index/index_file.h"

#include <utility>

namespace qorvan {

TIndexFile::~TIndexFile() {
  if (FWaitingOwner != nullptr)
    ReleaseWaitingEntries(*FWaitingOwner);
}

void TIndexFile::NoteWaitingEntries(TWaitingIndexEntries& owner, uint32_t indexMask) {
  if (FWaitingOwner != &owner)
    InsertWaitingEntries();
  FWaitingOwner = &owner;
  FWaitingMask |= indexMask;
}

void TIndexFile::InsertWaitingEntries() const {
  if (FWaitingFailure)
    std::rethrow_exception(FWaitingFailure);
  // Both go first: the owner's own descents reach the pages through this file.
  TWaitingIndexEntries* owner = std::exchange(FWaitingOwner, nullptr);
  const uint32_t mask = std::exchange(FWaitingMask, 0);
  if (owner == nullptr)
    return;
  try {
    owner->InsertWaitingEntries();
  } catch (...) {
    FWaitingMask = mask;
    FWaitingFailure = std::current_exception();
    throw;
  }
}

void TIndexFile::ForgetWaitingEntries() {
  if (TWaitingIndexEntries* owner = std::exchange(FWaitingOwner, nullptr))
    owner->ForgetWaitingEntries();
  FWaitingMask = 0;
  FWaitingFailure = nullptr;
}

void TIndexFile::ReleaseWaitingEntries(TWaitingIndexEntries& owner) noexcept {
  if (FWaitingOwner != &owner)
    return;
  if (FWaitingFailure) {
    FWaitingOwner = nullptr;
    return;
  }
  try {
    InsertWaitingEntries();
  } catch (...) {
    // Kept in FWaitingFailure: the commit raises it, and the rollback makes the table whole.
  }
}

} // namespace qorvan
