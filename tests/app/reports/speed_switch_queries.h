#pragma once

// What the speed-switch tests compute over their folder, in the test and in its second processes:
// 2,000 issues of 2024 (dates spread over the year), each with an item of each of 36 materials, so
// 72,000 items. The statements take the paths the speed mechanisms serve: a join, a DISTINCT over a
// join told apart in memory, a grouping in memory, and an ORDER BY of every item, more rows than a
// sort takes on one thread, in blocks whose pages are mapped ahead. The report is the issues by date of the
// first week.

#include <QDate>

namespace quendor::testing {

inline constexpr int kSpeedSwitchIssues = 2'000;
inline constexpr int kSpeedSwitchMaterials = 36;

inline constexpr const char* kSpeedSwitchStatements[] = {
    "Select T19_NumSaida, T19_Data, T04_NomeMaterial, T20_Qtd, T20_Total From T20_SAI2, T19_SAI1, T04_MATE "
    "Where T20_NumSaida = T19_NumSaida and T20_NumMaterial = T04_NumMaterial and T20_NumMaterial <= 6",
    "Select Distinct T19_Data, T20_NumMaterial From T20_SAI2, T19_SAI1 Where T20_NumSaida = T19_NumSaida "
    "and T20_NumMaterial <= 12",
    "Select T20_NumMaterial, Count(*), Sum(T20_Total) From T20_SAI2 Group By T20_NumMaterial",
    "Select T20_NumSaida, T20_NumMaterial, T20_Total From T20_SAI2 "
    "Order By T20_Total Desc, T20_NumSaida, T20_NumMaterial",
};

inline const QDate kSpeedSwitchReportStart{2024, 1, 1};
inline const QDate kSpeedSwitchReportEnd{2024, 1, 7};

} // namespace quendor::testing
