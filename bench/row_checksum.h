#pragma once

// The checksum of a statement's result, built the same way from both engines' rows. Values are
// canonical before they are hashed: a whole number is the same value whether an engine hands it back
// as an integer or a float (a FLOAT column holding 2, a SUM, a COUNT), dates are day numbers and
// Booleans 0 or 1. Rows of a result whose order the statement fixes fold in order; the rows of any
// other result fold in an order-free way, so that two engines that find the same rows in another
// order still agree.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qorvan::bench {

class TRowChecksum {
public:
  explicit TRowChecksum(bool ordered) : FOrdered(ordered) {}

  void Null() { Mix(0x4e); }
  void Integer(int64_t value) {
    Mix(0x49);
    Bytes(&value, sizeof value);
  }
  void Real(double value) {
    if (std::nearbyint(value) == value && std::fabs(value) < 9.0e15) {
      Integer(static_cast<int64_t>(value));
      return;
    }
    Mix(0x52);
    Bytes(&value, sizeof value);
  }
  void Text(std::string_view text) {
    Mix(0x54);
    Bytes(text.data(), text.size());
    Mix(0);
  }
  // Closes the current row.
  void EndRow() {
    ++FRows;
    if (FOrdered)
      FTotal = (FTotal ^ FRow) * kPrime;
    else
      FTotal += Finish(FRow);
    FRow = kBasis;
  }
  // Adds a number that is not a row (rows affected, a count read back).
  void Add(uint64_t value) { FTotal = (FTotal ^ Finish(value + 0x9e37)) * kPrime; }

  uint64_t Rows() const { return FRows; }
  uint64_t Value() const { return FTotal ^ (FRows * 0x9e3779b97f4a7c15ULL); }

private:
  static constexpr uint64_t kBasis = 0xcbf29ce484222325ULL;
  static constexpr uint64_t kPrime = 0x100000001b3ULL;

  static uint64_t Finish(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }
  void Mix(uint8_t byte) { FRow = (FRow ^ byte) * kPrime; }
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
      Mix(p[i]);
  }

  bool FOrdered;
  uint64_t FRow = kBasis, FTotal = kBasis, FRows = 0;
};

} // namespace qorvan::bench
