/*
 * Derives every field of a material, an issue and its items from the row number by multiplying and
 * taking remainders, with no state and no random source, so one row can be made again alone and in
 * any order. Items refer to materials by a number in 1..materialCount, and SpreadKeys picks lookup
 * keys by the same kind of arithmetic.
 */
#include "bench/sql_bench_data.h"

#include <cstdio>

namespace qorvan::bench {
namespace {

constexpr const char* kKinds[] = {"PARAFUSO", "PORCA", "ARRUELA", "BROCA", "CABO", "LUVA", "TUBO", "CHAPA"};
constexpr const char* kShapes[] = {"SEXTAVADO", "REDONDO", "CHATO",   "LONGO",
                                   "CURTO",     "DUPLO",   "SIMPLES", "REFORCADO"};
constexpr const char* kMetals[] = {"ACO", "INOX", "LATAO", "ZINCADO", "COBRE"};
constexpr const char* kUnits[] = {"UN", "M", "KG", "CX", "PC"};

template <size_t N> const char* Pick(const char* const (&list)[N], int64_t index) {
  return list[static_cast<size_t>(index % static_cast<int64_t>(N))];
}

} // namespace

TMaterialRow MakeMaterial(int32_t number) {
  const int64_t n = number;
  TMaterialRow row;
  row.Number = number;
  char text[64];
  // Kind and shape vary independently of each other, so a kind-and-shape prefix finds one row in 64.
  std::snprintf(text, sizeof text, "%s %s %s %06d", Pick(kKinds, n), Pick(kShapes, n / 8),
                Pick(kMetals, n / 3), number);
  row.Name = text;
  row.Unit = Pick(kUnits, n);
  // Ten padded digits after the prefix fill the 13 characters of the column. Number 1 gives
  // 7890000007919.
  std::snprintf(text, sizeof text, "789%010lld", static_cast<long long>((n * 7919) % 10'000'000'000LL));
  row.BarCode = text;
  row.RegistrationDay = kFirstDay + static_cast<int32_t>((n * 17) % kDateSpan);
  row.Balance = static_cast<double>((n * 7) % 1000);
  row.Cost = static_cast<double>((n * 13) % 4000) / 4.0;
  row.Excluded = number % 50 == 0;
  row.ExclusionDay = row.Excluded ? row.RegistrationDay + 30 : 0;
  // Multiples of 50 land in group 1, and they are exactly the excluded rows, so group 1 vanishes
  // from a query that leaves excluded materials out.
  row.Group = 1 + static_cast<int32_t>((n * 31) % 50);
  row.Deactivated = number % 17 == 0;
  return row;
}

TIssueRow MakeIssue(int32_t number, int32_t materialCount) {
  const int64_t n = number;
  TIssueRow row;
  row.Number = number;
  row.CostCentre = 1 + static_cast<int32_t>(n % 20);
  row.Employee = 1 + static_cast<int32_t>((n * 7) % 100);
  row.Day = kFirstDay + static_cast<int32_t>((n * 37) % kDateSpan);
  row.RequestDay = row.Day - 1;
  row.Invoice = "NF " + std::to_string(number);
  row.Note = "SAIDA " + std::to_string(number % 1000);
  row.Issued = number % 10 != 0;
  // A multiple of 40 is also one of 10, so an excluded row is always a requisition.
  row.Excluded = number % 40 == 0;
  row.ExclusionDay = row.Excluded ? row.Day + 5 : 0;
  for (int k = 0; k < kItemsPerIssue; ++k) {
    TItemRow& item = row.Items[k];
    item.Sequence = (number - 1) * kItemsPerIssue + k + 1;
    item.Issue = number;
    // materialCount must be above zero. Issue 1, first item, 1,000 materials: 131 + 977 = 1108,
    // remainder 108, material 109.
    item.Material = 1 + static_cast<int32_t>((n * 131 + (k + 1) * 977) % materialCount);
    item.Quantity = static_cast<double>(1 + (n + k) % 9);
    item.Value = static_cast<double>((n * (k + 1)) % 400) / 4.0;
    item.Total = item.Quantity * item.Value;
  }
  return row;
}

// With upTo 1,000 the keys start 14, 921, 828 and repeat after 1,000 of them.
std::vector<int32_t> SpreadKeys(int32_t upTo, int32_t count) {
  std::vector<int32_t> keys;
  keys.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i)
    keys.push_back(1 + static_cast<int32_t>((i * 7907 + 13) % upTo));
  return keys;
}

} // namespace qorvan::bench
