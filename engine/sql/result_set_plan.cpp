// The plan section that tells how a canned SELECT result is made: its kind of rows (plain, distinct,
// grouped or one grouped row), the index that orders it (an existing index of the driver table or a
// temporary one of the result table) and whether other results are merged into it; and the section
// of a joined result that tells whether join ordering weighs costs.

#include "engine/index/index_file_format.h"
#include "engine/sql/data_query.h"

#include <algorithm>
#include <string>

namespace qorvan {

void TDataQuery::WriteResultSetPlan() {
  if (!GeneratePlan())
    return;
  const auto columnName = [this](uint16_t resultNum) {
    if (resultNum == 0 || resultNum > FResultFields.size())
      return std::string();
    const std::string& name = FResultFields[resultNum - 1]->FResultName;
    return name.size() > kMaxResultNameLength ? name.substr(0, kMaxResultNameLength) : name;
  };
  AddPlanLine("Result Set Generation");
  AddPlanLine("---------------------");
  AddPlanLine("");
  AddPlanLine("Result set will be canned");
  AddPlanLine("");
  const bool grouped = FGroupedResult && !FSingleRowResult;
  if (FSingleRowResult) {
    AddPlanLine("Result set will consist of one grouped row");
    AddPlanLine("");
  } else if (grouped) {
    AddPlanLine("Result set will consist of one or more grouped rows");
    AddPlanLine("");
    AddPlanLine("Result set will be grouped by the following column(s) using a temporary index:");
    AddPlanLine("");
    // The key fields of the grouping index, which takes at most kMaxKeyFields of the entries.
    const size_t keys = std::min<size_t>(FGroupByFields.size(), kMaxKeyFields);
    for (size_t i = 0; i < keys; ++i)
      AddPlanLine(columnName(FGroupByFields[i]->FFieldNum));
    AddPlanLine("");
    if (FHavingExpressionTokens) {
      AddPlanLine("The expression:");
      AddPlanLine("");
      std::string text = FHavingExpressionText;
      while (!text.empty() && text.back() == ' ')
        text.pop_back();
      AddPlanLine(text);
      AddPlanLine("");
      AddPlanLine("will be applied to each grouped row in the result set after the result set is generated");
      AddPlanLine("");
    }
  } else if (FDistinctResult) {
    AddPlanLine("Result set will consist of one or more distinct rows");
    AddPlanLine("");
    AddPlanLine("Duplicate result set rows will be removed using a temporary index on all of the result set "
                "columns");
    AddPlanLine("");
  } else {
    AddPlanLine("Result set will consist of one or more rows");
    AddPlanLine("");
  }
  if (!FOrderByFields.empty()) {
    if (FOrderByExistingIndex) {
      WriteOrderIndexPlanLine();
    } else {
      AddPlanLine(FOrderByCaseInsensitive
                      ? "Result set will be ordered by the following column(s) using a case-insensitive "
                        "temporary index:"
                      : "Result set will be ordered by the following column(s) using a case-sensitive "
                        "temporary index:");
      AddPlanLine("");
      size_t keys = 0;
      for (const auto& entry : FOrderByFields) {
        if (keys++ >= kMaxOrderKeyColumns)
          break;
        AddPlanLine(columnName(entry->FFieldNum) + (entry->FDescending ? " DESC" : " ASC"));
      }
      AddPlanLine("");
    }
  } else if (grouped) {
    AddPlanLine("Result set will be ordered by the temporary index created for the grouping");
    AddPlanLine("");
  }
  if (!FMergeQueries.empty()) {
    AddPlanLine("Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT "
                "operations, and any distinct merging will use a temporary index");
    AddPlanLine("");
  }
}

void TDataQuery::WriteJoinExecutionPlan() {
  if (!GeneratePlan() || !FJoinedResult)
    return;
  AddPlanLine("Join Execution");
  AddPlanLine("--------------");
  AddPlanLine("");
  if (FJoinOptimizeCosts) {
    AddPlanLine("Costs ARE being taken into account when executing this join");
    AddPlanLine(
        "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to "
        "stop considering costs when optimizing this join");
  } else {
    AddPlanLine("Costs ARE NOT being taken into account when executing this join");
    AddPlanLine("Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to "
                "consider costs when optimizing this join");
  }
  AddPlanLine("");
}

} // namespace qorvan
