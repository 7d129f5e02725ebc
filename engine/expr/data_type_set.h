#pragma once

// Sets of engine data type codes and of subtype codes (one bit per byte value, 256 bits), and the
// groups the verifier's type rules are written in. Plain values; constexpr throughout.

#include "engine/runtime/data_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace qorvan {

// A set of byte codes. TDataTypeSet and TSubTypeSet are the same shape; they are kept as distinct
// types so a data type set is never passed where a subtype set belongs.
template <typename Tag> class TByteCodeSet {
public:
  constexpr TByteCodeSet() = default;
  constexpr TByteCodeSet(std::initializer_list<uint8_t> codes) {
    for (uint8_t code : codes)
      FWords[code >> 6] |= uint64_t{1} << (code & 63);
  }
  constexpr bool Contains(uint8_t code) const { return (FWords[code >> 6] >> (code & 63)) & 1u; }
  constexpr TByteCodeSet operator+(const TByteCodeSet& other) const {
    TByteCodeSet result;
    for (std::size_t i = 0; i < FWords.size(); ++i)
      result.FWords[i] = FWords[i] | other.FWords[i];
    return result;
  }
  constexpr bool operator==(const TByteCodeSet&) const = default;

private:
  std::array<uint64_t, 4> FWords{};
};

struct TDataTypeSetTag;
struct TSubTypeSetTag;
using TDataTypeSet = TByteCodeSet<TDataTypeSetTag>;
using TSubTypeSet = TByteCodeSet<TSubTypeSetTag>;

// Groups of data types.
inline constexpr TDataTypeSet kIntegerTypes{dtSmallInt, dtInteger, dtWord, dtLargeInt};
inline constexpr TDataTypeSet kNumberTypes = kIntegerTypes + TDataTypeSet{dtFloat, dtBcd};
inline constexpr TDataTypeSet kDateTimeTypes{dtDate, dtTime, dtTimeStamp};
inline constexpr TDataTypeSet kBytesTypes{dtBytes, dtVarBytes};
// Every type a value may have.
inline constexpr TDataTypeSet kAllValueTypes =
    TDataTypeSet{dtString, dtBlob, dtBoolean} + kNumberTypes + kDateTimeTypes + kBytesTypes;

// Groups of subtypes used by the rules.
inline constexpr TSubTypeSet kPlainSubTypes{stPlain};
inline constexpr TSubTypeSet kNumberSubTypes{stPlain, stMoney, stAutoInc};
inline constexpr TSubTypeSet kIntegerSubTypes{stPlain, stAutoInc};
inline constexpr TSubTypeSet kStringSubTypes{stPlain, stFixedChar, stGuid};
inline constexpr TSubTypeSet kStringOrMemoSubTypes{stPlain, stMemo, stFixedChar, stGuid};
// Every subtype except wide char.
inline constexpr TSubTypeSet kAllButWideSubTypes{stPlain,   stMoney,     stMemo, stGraphic,
                                                 stAutoInc, stFixedChar, stGuid};

} // namespace qorvan
