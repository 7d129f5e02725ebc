#pragma once

// ConvertConstantValue: the conversion of a folded constant into the data type of the operand it is
// compared with (its partner, as a rule a column), so that a filter compares a column's stored values
// with a value of the column's own type. Unlike ConvertDataValue it never fails: a value that does not
// fit the target is clamped to the target's nearest bound and reported as lost.
//
//   date      <- timestamp: its day (milliseconds rounded to whole milliseconds first)
//   timestamp <- date: the day's midnight
//   boolean   <- smallint, integer, word, largeint: 1 when not 0
//   smallint, integer, word, largeint <- boolean: 1 when not 0
//   smallint, integer, word, largeint <- any integer kind: clamped to the target's range
//   smallint, integer, word, largeint <- float, BCD (as currency): cut toward zero, then clamped
//   float     <- integer kinds, BCD (as currency)
//   BCD       <- integer kinds, float rounded to four decimals: written with the target decimals
// Largeint from float or BCD is flagged only when the float lies outside 64 bits. A pair with no rule
// writes a zero value. Any thread; the buffers belong to the caller.

#include <cstdint>

namespace qorvan {

// What a conversion did to the value besides changing its type.
struct TConstantLoss {
  bool Clamped = false; // the value lay outside the target's range and was set to its bound
  bool Changed = false; // the converted value differs from the source value in any way: clamped, a
                        // fraction or time of day cut, a rounding, a boolean read as 1, or no rule
};

// Reads the source value (engine value encoding) at `sourceValue` and writes the target value at
// `target`, which must hold the target type's size (34 bytes for BCD). `lost` is set when the value was
// clamped and left alone otherwise. `loss`, when given, receives the details.
void ConvertConstantValue(uint8_t sourceType, const uint8_t* sourceValue, uint8_t targetType,
                          uint8_t targetDecimals, uint8_t* target, bool& lost, TConstantLoss* loss = nullptr);

} // namespace qorvan
