#pragma once

// The rows and statement arguments of the SQL benchmark, generated from the row numbers alone so that
// both engines get exactly the same work and every run the same work as the last.
//
// The tables have the application's shapes: materials (T04_MATE), stock-issue headers (T19_SAI1) and
// their items (T20_SAI2, five per issue). Every value a statement compares is present (never NULL):
// only T04_Exclusao and T19_Exclusao hold NULLs, and they are only tested with IS NULL. Quantities are
// whole numbers and money values quarters, so that every sum is exact in both engines whatever the
// order of the additions. Dates are day numbers.

#include <cstdint>
#include <string>
#include <vector>

namespace qorvan::bench {

// The day number of the first registration and issue date; dates span kDateSpan days from it.
inline constexpr int32_t kFirstDay = 735600;
inline constexpr int32_t kDateSpan = 3650;
inline constexpr int kItemsPerIssue = 5;

struct TMaterialRow {
  int32_t Number = 0; // T04_NumMaterial, the auto-increment value it gets (1..count in load order)
  std::string Name, Unit, BarCode;
  int32_t RegistrationDay = 0;
  double Balance = 0, Cost = 0;
  bool Excluded = false; // T04_Exclusao holds ExclusionDay, else NULL
  int32_t ExclusionDay = 0;
  int32_t Group = 0;
  bool Deactivated = false;
};

struct TItemRow {
  int32_t Sequence = 0; // T20_SEQUENCIAL
  int32_t Issue = 0;    // T20_NumSaida
  int32_t Material = 0;
  double Quantity = 0, Value = 0, Total = 0;
};

struct TIssueRow {
  int32_t Number = 0; // T19_NumSaida
  int32_t CostCentre = 0, Employee = 0, Day = 0, RequestDay = 0;
  std::string Invoice, Note;
  bool Issued = false; // T19_Saida: true for an issue, false for a requisition
  bool Excluded = false;
  int32_t ExclusionDay = 0;
  TItemRow Items[kItemsPerIssue];
};

TMaterialRow MakeMaterial(int32_t number);
// An issue of a table of `materialCount` materials; its items' sequences follow those of issue number-1.
TIssueRow MakeIssue(int32_t number, int32_t materialCount);

// A name prefix and an inner part that the LIKE statements look for.
inline constexpr const char* kNamePrefixPattern = "PARAFUSO SEXTAVADO%";
inline constexpr const char* kNameInfixPattern = "%INOX%";

// `count` values spread over 1..upTo by a fixed stride, so lookups touch the whole table.
std::vector<int32_t> SpreadKeys(int32_t upTo, int32_t count);

} // namespace qorvan::bench
