/*
 * Keeps an ordered list of owned items and reports changes to descendants through Update. Item
 * edits and list changes meet in Changed, which either calls Update at once or, inside an update
 * bracket, leaves one pending call for EndUpdate.
 */
#include "platform/data/collection.h"

#include "platform/data/db_error.h"

#include <stdexcept>

namespace platform {

int TCollectionItem::Index() const {
  if (FCollection == nullptr) {
    return -1;
  }
  for (int i = 0; i < FCollection->Count(); ++i) {
    if (&FCollection->Item(i) == this) {
      return i;
    }
  }
  return -1;
}

std::string TCollectionItem::DisplayName() const {
  // Positions count from 1, so index 0 gives "Item1"; an item in no collection has index -1 and
  // gives "Item0".
  return "Item" + std::to_string(Index() + 1);
}

void TCollectionItem::Changed() {
  if (FCollection != nullptr) {
    FCollection->Changed(this);
  }
}

TCollection::~TCollection() = default;

TCollectionItem& TCollection::Item(int index) const {
  if (index < 0 || index >= Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *FItems[static_cast<size_t>(index)];
}

TCollectionItem& TCollection::AddItem(std::unique_ptr<TCollectionItem> item, int index) {
  // Any index outside 0 to Count, including the default -1, appends.
  if (index < 0 || index > Count()) {
    index = Count();
  }
  item->FCollection = this;
  TCollectionItem& added = **FItems.insert(FItems.begin() + index, std::move(item));
  Changed(nullptr);
  return added;
}

void TCollection::Delete(int index) {
  (void)Item(index);
  FItems.erase(FItems.begin() + index);
  Changed(nullptr);
}

void TCollection::Clear() {
  if (FItems.empty()) {
    return;
  }
  FItems.clear();
  Changed(nullptr);
}

void TCollection::Changed(TCollectionItem* item) {
  if (FUpdateCount > 0) {
    // The item is not remembered, so the delayed Update gets nullptr, meaning the whole
    // collection.
    FPending = true;
    return;
  }
  Update(item);
}

void TCollection::EndUpdate() {
  // With two nested brackets and three changes, the inner EndUpdate only lowers the count to 1 and
  // the outer one sends a single Update. An EndUpdate without a BeginUpdate does nothing.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FPending) {
    FPending = false;
    Update(nullptr);
  }
}

} // namespace platform
