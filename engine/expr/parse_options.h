#pragma once

// What an expression text may contain: the parse options every grammar level receives. Cursor
// filters allow only the extended predicates; each SQL clause passes the options it allows.

#include <cstdint>
#include <initializer_list>

namespace qorvan {

enum TParseModifier : uint8_t {
  pmAllowAggregates = 0,     // SUM, RUNSUM, AVG, STDDEV, MIN, MAX, COUNT, LIST
  pmAllowAllFields = 1,      // the all-columns symbol *, alone or after a qualifier, and COUNT(*)
  pmAllowExtPredicates = 2,  // LIKE, BETWEEN, IN, IS [NOT] NULL and their NOT forms
  pmAllowParameters = 3,     // the parameter placeholder ?
  pmAllowSubSelects = 4,     // IN (SELECT ...)
  pmAllowTableQualifier = 5, // qualifier.column
};

// A one-byte set of TParseModifier (bit n = modifier n).
class TParseOptions {
public:
  constexpr TParseOptions() = default;
  constexpr TParseOptions(std::initializer_list<TParseModifier> modifiers) {
    for (TParseModifier modifier : modifiers)
      FBits = static_cast<uint8_t>(FBits | (1u << modifier));
  }
  constexpr bool Contains(TParseModifier modifier) const { return (FBits >> modifier) & 1u; }
  constexpr TParseOptions With(TParseModifier modifier) const {
    return FromBits(static_cast<uint8_t>(FBits | (1u << modifier)));
  }
  constexpr TParseOptions Without(TParseModifier modifier) const {
    return FromBits(static_cast<uint8_t>(FBits & ~(1u << modifier)));
  }
  constexpr uint8_t Bits() const { return FBits; }
  static constexpr TParseOptions FromBits(uint8_t bits) {
    TParseOptions options;
    options.FBits = bits;
    return options;
  }
  constexpr bool operator==(const TParseOptions&) const = default;

private:
  uint8_t FBits = 0;
};

} // namespace qorvan
