#pragma once

// A map from an in-memory dataset's row numbers to values, in place of a hash map. Row numbers count up
// from 1 and are never given twice while the dataset lives, and the numbers a dataset holds at one time
// were given since it was last emptied: a vector by number, from the lowest number held, finds a value
// in one step and keeps no node per row. `kAbsent` stands for a number without a value. A large map
// lives in large regions (large_regions.h).

#include "engine/runtime/large_regions.h"

#include <cstdint>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

template <typename T, T kAbsent> class TRowNumberMap {
public:
  // The value of `number`, or null when it has none.
  const T* Find(int32_t number) const {
    if (FValues.empty() || number < FFirst || number - FFirst >= static_cast<int64_t>(FValues.size()))
      return nullptr;
    const T& value = FValues[static_cast<size_t>(number - FFirst)];
    return value == kAbsent ? nullptr : &value;
  }
  // The value of `number`; std::out_of_range when it has none.
  const T& At(int32_t number) const {
    if (const T* value = Find(number))
      return *value;
    throw std::out_of_range("no row numbered " + std::to_string(number));
  }
  void Set(int32_t number, T value) {
    if (FValues.empty()) {
      FFirst = number;
    } else if (number < FFirst) {
      FValues.insert(FValues.begin(), static_cast<size_t>(FFirst - number), kAbsent);
      FFirst = number;
    }
    const auto place = static_cast<size_t>(number - FFirst);
    if (place >= FValues.size())
      FValues.resize(place + 1, kAbsent);
    FValues[place] = value;
  }
  void Erase(int32_t number) {
    if (Find(number) != nullptr)
      FValues[static_cast<size_t>(number - FFirst)] = kAbsent;
  }
  void Clear() { FValues.clear(); }
  // Room for `count` numbers past those held, given without moving the map again.
  void Reserve(size_t count) { FValues.reserve(FValues.size() + count); }
  // An empty map made ready for the numbers `first` to `last`, without a value yet.
  void Prepare(int32_t first, int32_t last) {
    FFirst = first;
    FValues.assign(last >= first ? static_cast<size_t>(last - first) + 1 : 0, kAbsent);
  }

private:
  int32_t FFirst = 0;
  std::pmr::vector<T> FValues{&qorvan::LargeRegions()};
};

} // namespace platform
