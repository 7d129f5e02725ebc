// Join ordering at each execution of a joined statement: the joins are rated against the target
// cursors' indexes, then the table with the fewest rows left by the first-pass WHERE filters is tried
// as the driver; the new order is kept (for later runs too) only when its rating is no worse and
// every join condition still refers to tables read before its target. The plan shows the order
// before and after.

#include "engine/expr/exp_tree.h"
#include "engine/sql/data_query.h"
#include "engine/sql/join_tools.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/filter_optimiser.h"

#include <algorithm>

namespace qorvan {

// Searches for a better driver by changing the live join graph and turning it back when a trial
// fails, rather than working on a copy. A trial reverses the inner joins above a candidate,
// renumbers the tables, rates the joins again and rebinds their conditions to check the new
// sequence. FLastSmallestTable carries the tables already used as driver from one trial to the
// next. Ratings and row counts come from the target cursors, so these must be ready beforehand. A
// graph without join conditions rates olFull.
TOptimizeLevel TDataQuery::RateJoins() {
  TOptimizeLevel level = olFull;
  for (const auto& table : FSourceTables) {
    for (const auto& join : table->Joins()) {
      if (join->JoinTokens() == nullptr)
        continue;
      // The tree serves only for rating and is dropped at the end of the pass; the filter used for
      // reading is built separately.
      std::unique_ptr<TExpToken> tree = join->BuildNextJoinFilter(*join->JoinTokens());
      TDataCursor& cursor = *join->TargetTable()->DataCursor();
      TOptimizeLevel joinLevel = olNone;
      {
        // The inner scope ends the optimiser first and then the bracket, before the result is
        // stored.
        TCursorReadBracket bracket(cursor);
        TFilterOptimiser optimiser(cursor);
        joinLevel = optimiser.GetExpressionOptimizeLevel(*tree, false);
      }
      join->SetJoinOptimizeLevel(joinLevel);
      // The joins must all hold together, so their levels are combined as the terms of an AND
      // would be.
      level = TFilterOptimiser::EvaluateAndOptimizeLevels(level, joinLevel);
    }
  }
  return level;
}

// Climbs from one table towards its parents through joins of every type, cartesian included, which
// is what sets it apart from FindJoinRoot. The step limit stops it on a ring.
bool TDataQuery::ReachesTable(const TSourceTable& from, const TSourceTable& to) const {
  const TSourceTable* current = &from;
  for (size_t steps = 0; current != nullptr && steps <= FSourceTables.size(); ++steps) {
    if (current == &to)
      return true;
    const TSourceTable* parent = nullptr;
    for (const auto& source : FSourceTables)
      for (const auto& join : source->Joins())
        if (join->TargetTable() == current)
          parent = source.get();
    current = parent;
  }
  return false;
}

// Returns the eligible table with the fewest rows, or null. A candidate needs an inner join
// leading into it, since that is the join ReverseJoin will turn; on equal counts the earlier table
// stays.
TSourceTable* TDataQuery::SmallestDriverCandidate() {
  TSourceTable* best = nullptr;
  int32_t bestCount = 0;
  TSourceTable* driver = MasterSourceTable();
  for (const auto& entry : FSourceTables) {
    TSourceTable& table = *entry;
    if (FQueryType != sqlSelect && &table == driver)
      continue;
    TSourceTable* parent = FindJoinParent(jtInner, table);
    if (parent == nullptr)
      continue;
    // With A LEFT OUTER B and B INNER C, C is passed over: driving from it would lose the rows of
    // A that have no match.
    if (IsJoinedAbove(jtLeftOuter, *parent))
      continue;
    if (FQueryType != sqlSelect && FindJoinRoot(table) == driver)
      continue;
    // The table an UPDATE or DELETE changes stays the driver: a table connected to it through any
    // join, cartesian ones included, would take its place.
    if (FQueryType != sqlSelect && ReachesTable(table, *driver))
      continue;
    // A table that has already led a trial in this run is not tried again.
    if (std::find(FLastSmallestTable.begin(), FLastSmallestTable.end(), &table) != FLastSmallestTable.end())
      continue;
    const int32_t count = table.DataCursor()->RecordCount();
    if (best == nullptr || count < bestCount) {
      best = &table;
      bestCount = count;
    }
  }
  return best;
}

bool TDataQuery::SmallerDriverTableExists() {
  if (FNoJoinOptimizations)
    return false;
  // A single table with JoinScanTokens keeps the whole statement in its present order.
  for (const auto& table : FSourceTables)
    if (table->JoinScanTokens() != nullptr)
      return false;
  TSourceTable* candidate = SmallestDriverCandidate();
  TSourceTable* driver = MasterSourceTable();
  // The count must be strictly smaller, so equal tables never cause a reversal.
  return candidate != nullptr && candidate != driver &&
         candidate->DataCursor()->RecordCount() < driver->DataCursor()->RecordCount();
}

// Returns the driver as it was before the change, which the caller needs for RestoreDriverTable.
TSourceTable* TDataQuery::MakeSmallestTableDriver() {
  TSourceTable* driver = MasterSourceTable();
  TSourceTable* candidate = SmallestDriverCandidate();
  if (candidate != nullptr && candidate != driver &&
      candidate->DataCursor()->RecordCount() < driver->DataCursor()->RecordCount()) {
    ReverseJoin(jtInner, *candidate);
    RenumberJoinOrders();
  }
  return driver;
}

// Turns the inner chain round again with the old driver as its root: C, B, A goes back to A, B, C.
// It must get the table that MakeSmallestTableDriver returned.
void TDataQuery::RestoreDriverTable(TSourceTable& table) {
  ReverseJoin(jtInner, table);
  RenumberJoinOrders();
}

// A reversal can place a target ahead of a table its condition also mentions: a target of order 2
// whose condition uses a table of order 3 makes this false. The check also rebinds the fields it
// visits, through ReferencesJoinedTables.
bool TDataQuery::JoinOrderIsValid() {
  for (const auto& table : FSourceTables)
    for (const auto& join : table->Joins())
      if (join->JoinTokens() != nullptr &&
          !ReferencesJoinedTables(join->JoinTokens(), join->TargetTable()->JoinOrder()))
        return false;
  return true;
}

std::string TDataQuery::DescribeJoins() const {
  const TSourceTable& driver = *MasterSourceTable();
  std::string text = "The driver table is the " + driver.TableName() + " table (" + driver.AliasName() + ")";
  for (const auto& table : FSourceTables) {
    for (const auto& join : table->Joins()) {
      const TSourceTable& target = *join->TargetTable();
      const std::string heading = "The " + table->TableName() + " table (" + table->AliasName() +
                                  ") is joined to the " + target.TableName() + " table (" +
                                  target.AliasName() + ")";
      text += "\r\n\r\n";
      if (join->JoinType() == jtNone) {
        text += heading + " with a " + "CARTESIAN JOIN";
        continue;
      }
      const std::string withType = heading + " with the " + JoinTypeName(join->JoinType()) + " expression:";
      if (join->JoinTokens() != nullptr) {
        text += withType + "\r\n\r\n" + ExpTokensAsString(join->JoinTokens());
        // Scan tokens are kept on the target rather than in the join, so they are added to the
        // text as a further AND term.
        if (target.JoinScanTokens() != nullptr)
          text += std::string(" ") + "AND" + " " + ExpTokensAsString(target.JoinScanTokens());
      } else if (target.JoinScanTokens() != nullptr) {
        text += withType + "\r\n\r\n" + ExpTokensAsString(target.JoinScanTokens());
      }
    }
  }
  return text;
}

void TDataQuery::OptimizeJoins() {
  const TOptimizeLevel before = RateJoins();
  if (GeneratePlan()) {
    AddPlanLine("Join Ordering");
    AddPlanLine("-------------");
    AddPlanLine("");
    AddPlanLine(DescribeJoins());
    AddPlanLine("");
    if (!FNoJoinOptimizations) {
      AddPlanLine("Optimizer will attempt to re-order the joins to a more optimal order");
      AddPlanLine("Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the optimizer to "
                  "leave the joins in their declared order");
      AddPlanLine("");
    }
  }
  // Tables tried in an earlier execution are eligible again, as row counts may differ now.
  FLastSmallestTable.clear();
  bool tried = false;
  bool better = false;
  // The number of tables bounds the trials; once no smaller driver is left, the remaining passes
  // do nothing.
  for (size_t i = 0; i < FSourceTables.size(); ++i) {
    if (!SmallerDriverTableExists())
      continue;
    TSourceTable* old = MakeSmallestTableDriver();
    // Read after the reversal, so it records the table that is master in the trial order.
    FLastSmallestTable.push_back(MasterSourceTable());
    const TOptimizeLevel after = RateJoins();
    tried = true;
    // From olNone any result is accepted, from olPartial anything but olNone, and from olFull only
    // olFull.
    const bool noWorse =
        before == olNone || (before == olPartial && after != olNone) || (before == olFull && after == olFull);
    if (noWorse && JoinOrderIsValid()) {
      better = true;
      break;
    }
    // The next trial has to start from the old driver, as the row counts are compared with the
    // current one.
    RestoreDriverTable(*old);
  }
  if (!GeneratePlan())
    return;
  // The last branch below covers two cases: trials that were all turned back, and no smaller table
  // to try.
  if (tried && better) {
    AddPlanLine("Optimized Join Ordering");
    AddPlanLine("-----------------------");
    AddPlanLine("");
    AddPlanLine(DescribeJoins());
    AddPlanLine("");
  } else if (!tried && FNoJoinOptimizations) {
    AddPlanLine(
        "The joins have not been attempted to be optimized due to the inclusion of the NOJOINOPTIMIZE "
        "clause");
    AddPlanLine("");
  } else {
    AddPlanLine("The joins are already in optimal order and cannot be optimized any further");
    AddPlanLine("");
  }
}

} // namespace qorvan
