#pragma once

// TCollection: an owned, ordered list of items of one class, with an update notification that
// descendants hear (Update) once per BeginUpdate/EndUpdate bracket. Items know their collection and
// index; deleting an item or clearing the collection frees the items.

#include <memory>
#include <string>
#include <vector>

namespace platform {

class TCollection;

class TCollectionItem {
public:
  virtual ~TCollectionItem() = default;
  TCollection* Collection() const { return FCollection; }
  int Index() const;
  // The item's name when it has one, else its class's label and position.
  virtual std::string DisplayName() const;

protected:
  // Tells the collection this item changed.
  void Changed();

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
};

class TCollection {
public:
  virtual ~TCollection();
  int Count() const { return static_cast<int>(FItems.size()); }
  TCollectionItem& Item(int index) const;
  template <typename T> T& ItemAs(int index) const { return dynamic_cast<T&>(Item(index)); }
  // Takes ownership of `item` at the end (or at `index`); returns it.
  TCollectionItem& AddItem(std::unique_ptr<TCollectionItem> item, int index = -1);
  void Delete(int index);
  void Clear();
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

protected:
  // A change of `item` (nullptr: of the whole collection).
  virtual void Update(TCollectionItem* /*item*/) {}
  void Changed(TCollectionItem* item);

private:
  friend class TCollectionItem;
  std::vector<std::unique_ptr<TCollectionItem>> FItems;
  int FUpdateCount = 0;
  bool FPending = false;
};

} // namespace platform
