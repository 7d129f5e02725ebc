// WHERE-clause optimisation at each execution: the condition left by preparation is split into
// conditions of one source table each; a condition the table's indexes serve becomes a filter of that
// table's cursor, others are tested on each candidate row (or, in a joined query, become filters while
// they cost no more than the filters already placed). Every decision goes to the plan.

#include "engine/expr/constant_folding.h"
#include "engine/expr/exp_tree.h"
#include "engine/expr/filter_tree.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/sql/join_tools.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/filter.h"
#include "engine/tables/filter_optimiser.h"
#include "engine/tables/filter_set_stamp.h"

#include <algorithm>

namespace qorvan {

// Field tokens of a cursor filter read their column from the record the cursor hands them; the
// cursor supplies its own record source.
void DetachFieldSources(TExpToken& token) {
  if (token.TokenType == etFIELD)
    token.DataSource = nullptr;
  if (token.LeftExpToken() != nullptr)
    DetachFieldSources(*token.LeftExpToken());
  if (token.RightExpToken() != nullptr)
    DetachFieldSources(*token.RightExpToken());
  for (int i = 0; i < token.ArgumentCount(); ++i)
    if (TExpToken* argument = token.GetArgumentExpToken(i))
      DetachFieldSources(*argument);
}

namespace {

bool ContainsLogicalOperator(const TExpToken& token) {
  if (token.TokenType == etBINARY && (token.TokenOperator == eoAND || token.TokenOperator == eoOR))
    return true;
  for (const TExpToken* child : {token.LeftExpToken(), token.RightExpToken()})
    if (child != nullptr && ContainsLogicalOperator(*child))
      return true;
  for (int i = 0; i < token.ArgumentCount(); ++i)
    if (const TExpToken* argument = token.GetArgumentExpToken(i))
      if (ContainsLogicalOperator(*argument))
        return true;
  return false;
}

void CollectAliases(const TExpToken& token, const TExpObject* query, std::string& alias, bool& several) {
  if (token.TokenType == etFIELD && token.SourceObject == query && token.DataSource != nullptr) {
    if (alias.empty())
      alias = token.SourceAlias;
    else if (CompareTextIgnoreCase(alias, token.SourceAlias) != 0)
      several = true;
  }
  if (token.LeftExpToken() != nullptr)
    CollectAliases(*token.LeftExpToken(), query, alias, several);
  if (token.RightExpToken() != nullptr)
    CollectAliases(*token.RightExpToken(), query, alias, several);
  for (int i = 0; i < token.ArgumentCount(); ++i)
    if (const TExpToken* argument = token.GetArgumentExpToken(i))
      CollectAliases(*argument, query, alias, several);
}

// A LIKE of a bare column whose pattern (and escape) hold no field: the same condition every run
// while they evaluate the same.
bool IsColumnLike(const TExpToken& token) {
  if (token.TokenType != etEXTBINARY || (token.TokenOperator != eoLIKE && token.TokenOperator != eoNOTLIKE) ||
      token.ArgumentCount() < 2 || token.GetArgumentExpToken(0) == nullptr ||
      token.GetArgumentExpToken(0)->TokenType != etFIELD)
    return false;
  for (int i = 1; i < token.ArgumentCount(); ++i) {
    const TExpToken* argument = token.GetArgumentExpToken(i);
    if (argument != nullptr && ExpTokensContainField(argument))
      return false;
  }
  return true;
}

} // namespace

void TDataQuery::LikeArgumentValues(TExpToken& like, std::string& values) {
  if (!FRefreshConverted)
    FRefreshConverted = std::make_unique<TExpToken>();
  values.clear();
  TExpToken& subject = *like.GetArgumentExpToken(0);
  TExpToken& value = *FRefreshConverted;
  value.TokenType = etCONST;
  value.TokenOperator = eoCONST;
  for (int i = 1; i < like.ArgumentCount(); ++i) {
    TExpToken* argument = like.GetArgumentExpToken(i);
    if (argument == nullptr) {
      values += '\0';
      continue;
    }
    EvaluateConstantValue(
        subject, *argument, nullptr, this,
        [](TExpObject*, const uint8_t*, TExpToken& field) { EvaluateSourceField(field); }, EvaluationLocale(),
        value);
    const int32_t size = value.IsNull || value.Value() == nullptr ? 0 : value.DataSize();
    values += value.IsNull ? '\1' : '\2';
    values += static_cast<char>(value.DataType);
    values.append(reinterpret_cast<const char*>(&size), sizeof size);
    if (size > 0)
      values.append(reinterpret_cast<const char*>(value.Value()), static_cast<size_t>(size));
  }
}

bool TDataQuery::GetExpressionAliases(const TExpToken& token, std::string& alias) {
  bool several = false;
  alias.clear();
  const TExpObject* query = nullptr;
  // The tokens of this query carry it as their source object; find it from the first field.
  struct TFind {
    static const TExpObject* First(const TExpToken& t) {
      if (t.TokenType == etFIELD && t.DataSource != nullptr)
        return t.SourceObject;
      for (const TExpToken* child : {t.LeftExpToken(), t.RightExpToken()})
        if (child != nullptr)
          if (const TExpObject* found = First(*child))
            return found;
      for (int i = 0; i < t.ArgumentCount(); ++i)
        if (const TExpToken* argument = t.GetArgumentExpToken(i))
          if (const TExpObject* found = First(*argument))
            return found;
      return nullptr;
    }
  };
  query = TFind::First(token);
  if (query == nullptr)
    return true;
  CollectAliases(token, query, alias, several);
  return !several;
}

void TDataQuery::WriteWherePlanHeader() {
  if (!GeneratePlan())
    return;
  AddPlanLine("WHERE Clause Execution");
  AddPlanLine("----------------------");
  AddPlanLine("");
  if (ExpTokensContainTextSearch(FWhereExpressionTokens.get())) {
    AddPlanLine(
        "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for any "
        "I/O costs");
    AddPlanLine("");
  }
  if (ExpTokensContainNot(FWhereExpressionTokens.get())) {
    AddPlanLine("NOTE: Using a NOT operator will force an optimized condition to be partially-optimized due "
                "to the need for an additional record scan to remove deleted records");
    AddPlanLine("");
  }
}

void TDataQuery::ApplyWhereConditions(bool firstPass) {
  if (FWhereExpressionTokens)
    SplitWhereConditions(firstPass, *FWhereExpressionTokens);
  if (firstPass)
    DropUnusedKeptWhereFilters();
}

void TDataQuery::ApplyFirstWherePass(bool keyedReads) {
  FKeyedReadsAllowed = keyedReads;
  try {
    ApplyWhereConditions(true);
  } catch (...) {
    FKeyedReadsAllowed = false;
    throw;
  }
  FKeyedReadsAllowed = false;
}

bool TDataQuery::IsKeptWhereFilter(const TSourceTable* table, int32_t handle) const {
  return std::any_of(FKeptWhereFilters.begin(), FKeptWhereFilters.end(), [&](const TKeptWhereFilter& kept) {
    return kept.Table == table && kept.Handle == handle;
  });
}

void TDataQuery::DropUnusedKeptWhereFilters() {
  for (auto kept = FKeptWhereFilters.begin(); kept != FKeptWhereFilters.end();) {
    if (kept->Used) {
      ++kept;
      continue;
    }
    TDataCursor* cursor = kept->Table->DataCursor();
    if (cursor == kept->Cursor && cursor != nullptr) {
      const TFilter* filter = cursor->FilterOrNull(kept->Handle);
      if (filter != nullptr && filter->Serial() == kept->Serial)
        cursor->DropFilter(kept->Handle);
    }
    kept = FKeptWhereFilters.erase(kept);
  }
}

bool TDataQuery::ReuseKeptWhereFilter(TExpToken& token, TSourceTable& table) {
  const auto found =
      std::find_if(FKeptWhereFilters.begin(), FKeptWhereFilters.end(), [&](const TKeptWhereFilter& kept) {
        return kept.Condition == &token && kept.Table == &table && !kept.Used;
      });
  if (found == FKeptWhereFilters.end())
    return false;
  TKeptWhereFilter& kept = *found;
  TDataCursor* cursor = table.DataCursor();
  TFilter* filter = cursor == kept.Cursor && cursor != nullptr ? cursor->FilterOrNull(kept.Handle) : nullptr;
  if (filter == nullptr || filter->Serial() != kept.Serial) {
    FKeptWhereFilters.erase(found);
    return false;
  }
  if (!FRefreshConverted)
    FRefreshConverted = std::make_unique<TExpToken>();
  // Only what made the filter worth keeping lets it serve this run: no plan to write, one table.
  const bool plain = !GeneratePlan() && FSourceTables.size() == 1 && filter->FilterTokens() != nullptr;
  // A LIKE's tree holds its pattern folded: it serves as it is while the pattern is the same.
  if (plain && kept.Like)
    LikeArgumentValues(token, FLikeArguments);
  const bool refreshed =
      plain &&
      (kept.Like ? FLikeArguments == kept.LikeArguments
                 : RefreshComparisonConstant(
                       *filter->FilterTokens(), token, this,
                       [](TExpObject*, const uint8_t*, TExpToken& field) { EvaluateSourceField(field); },
                       EvaluationLocale(), *FRefreshConverted));
  if (!refreshed) {
    FKeptWhereFilters.erase(found);
    cursor->DropFilter(kept.Handle);
    return false;
  }
  kept.Used = true;
  FWhereRatings.emplace_back(&token, kept.Level);
  FWhereCostSet = true;
  FTotalWhereCost += filter->FilterTokens()->OptimizeCost;
  if (kept.Keyed && FKeyedReadsAllowed && ReadKeyedRecords(*filter, kept.Handle, table))
    return true;
  FWhereFilters.emplace_back(&table, kept.Handle);
  // Only a LIKE's tree is the very one its set was built from.
  ActivateFilterUnlessCurrent(*cursor, kept.Handle, kept.SetStamp, kept.Like);
  return true;
}

bool TDataQuery::ReadKeyedRecords(TFilter& filter, int32_t handle, TSourceTable& table) {
  // A look-up of a few records: the index gives them at once, and the cursor need not build a set of
  // the table's records to hand them out one by one.
  constexpr size_t kKeyedRecordLimit = 8;
  TDataCursor& cursor = *table.DataCursor();
  size_t count = 0;
  if (!cursor.ReadKeyedFilterRecords(filter, kKeyedRecordLimit, table.KeyedRecordRoom(), count))
    return false;
  // The cursor is not read this run: its set need not follow the table's changes either.
  if (filter.IsActive)
    cursor.DeactivateFilter(handle);
  table.UseKeyedRecords(count);
  return true;
}

void TDataQuery::SplitWhereConditions(bool firstPass, TExpToken& token) {
  // A condition the first pass rated as optimised was placed (or tested) there: the second pass has
  // nothing to do for it, not even finding its table again.
  if (!firstPass && std::any_of(FWhereRatings.begin(), FWhereRatings.end(), [&token](const auto& rating) {
        return rating.first == &token && rating.second != olNone;
      }))
    return;
  // A condition kept from the last run was found to be of one table then; the statement's tokens and
  // tables are the same objects every run, so walking it for its alias would find that table again.
  if (firstPass) {
    const auto kept = std::find_if(
        FKeptWhereFilters.begin(), FKeptWhereFilters.end(),
        [&token](const TKeptWhereFilter& filter) { return filter.Condition == &token && !filter.Used; });
    if (kept != FKeptWhereFilters.end()) {
      ApplyWhereCondition(firstPass, token, *kept->Table);
      return;
    }
  }
  std::string alias;
  const bool single = GetExpressionAliases(token, alias);
  if (!single) {
    if (token.TokenType == etUNARY && token.LeftExpToken() != nullptr) {
      SplitWhereConditions(firstPass, *token.LeftExpToken());
      return;
    }
    if (token.TokenType == etBINARY && token.LeftExpToken() != nullptr && token.RightExpToken() != nullptr) {
      SplitWhereConditions(firstPass, *token.LeftExpToken());
      SplitWhereConditions(firstPass, *token.RightExpToken());
      return;
    }
    ExecuteError("Internal error: table filter error");
  }
  TSourceTable* table = alias.empty() ? MasterSourceTable() : FindSourceTableByAlias(alias);
  if (table == nullptr)
    ExecuteError("Internal error: table correlation name " + alias +
                 " referenced in WHERE clause is not defined in the FROM clause");
  ApplyWhereCondition(firstPass, token, *table);
}

std::unique_ptr<TExpToken> TDataQuery::FilterCopy(TExpToken& token) {
  auto copy = BuildFilterExpTokens(
      token, this, [](TExpObject*, const uint8_t*, TExpToken& field) { EvaluateSourceField(field); },
      EvaluationLocale(), TFilterBuildOptions{false, true});
  if (!copy)
    ExecuteError("Internal error: table filter error");
  return copy;
}

void TDataQuery::AddTempScanExpression(std::unique_ptr<TExpToken> condition) {
  AndExpTokens(FTempScanExpressionTokens, std::move(condition));
  FTempScanBinding = {};
  FHasTempScanExpressions = true;
}

bool TDataQuery::PlaceWhereFilter(TSourceTable& table, std::unique_ptr<TExpToken> condition,
                                  const std::string& text, bool costRule, bool levelsRated,
                                  TExpToken* source) {
  TDataCursor& cursor = *table.DataCursor();
  DetachFieldSources(*condition);
  // A filter's count and cost reach only the plan and the cost rule of a joined query. Without AND or
  // OR they decide nothing else (no operand is demoted or moved), so a lookup that shows no plan
  // counts no index keys for them.
  const bool calculateCosts =
      GeneratePlan() || FSourceTables.size() > 1 || ContainsLogicalOperator(*condition);
  const int32_t handle = cursor.AddFilter(nullptr, std::move(condition),
                                          {.CalculateCosts = calculateCosts, .LevelsRated = levelsRated});
  TFilter& filter = cursor.FindFilter(handle);
  const TExpToken& tree = *filter.FilterTokens();
  // An un-optimised condition of a joined query stays a filter only while it costs no more than the
  // filters placed before it.
  if (costRule && FWhereCostSet && FTotalWhereCost < tree.OptimizeCost) {
    cursor.DropFilter(handle);
    return false;
  }
  FWhereFilters.emplace_back(&table, handle);
  FWhereCostSet = true;
  FTotalWhereCost += tree.OptimizeCost;
  if (GeneratePlan()) {
    AddPlanLine("The expression:");
    AddPlanLine("");
    AddPlanLine(text);
    AddPlanLine("");
    AddPlanLine(std::string(filter.Rewritten ? "has been rewritten and is " : "is ") +
                OptimizeLevelName(filter.OptimizeLevel) + ", covers " + std::to_string(tree.OptimizeCount) +
                " rows or index keys, costs " + std::to_string(tree.OptimizeCost) +
                " bytes, and will be applied to the " + table.TableName() + " table (" + table.AliasName() +
                ") before any joins");
    AddPlanLine("");
  }
  // Every reader of a source table starts from one of its ends (the driver's first row, a join's
  // first row per outer row, a live result's SetToBegin), so the cursor need not find its current
  // record again under the new set.
  TFilterSetStamp builtFor;
  ActivateFilterUnlessCurrent(cursor, handle, builtFor, false);
  // Kept for the next run where nothing but its constant can differ then: one table (no cost rule or
  // join order rests on it), no plan, no costs, no rewriting, and a tree the next run can refresh or,
  // for a LIKE, use as it is.
  if (source == nullptr || FSourceTables.size() != 1 || calculateCosts || filter.Rewritten ||
      filter.OptimizeLevel == olNone)
    return true;
  const bool comparison = source->TokenType == etBINARY && source->LeftExpToken() != nullptr &&
                          source->LeftExpToken()->TokenType == etFIELD &&
                          source->RightExpToken() != nullptr &&
                          !ExpTokensContainField(source->RightExpToken()) && tree.TokenType == etBINARY &&
                          tree.RightExpToken() != nullptr && tree.RightExpToken()->TokenType == etCONST;
  const bool like = !comparison && IsColumnLike(*source);
  if (!comparison && !like)
    return true;
  TKeptWhereFilter& kept = FKeptWhereFilters.emplace_back();
  kept.Condition = source;
  kept.Table = &table;
  kept.Cursor = &cursor;
  kept.Handle = handle;
  kept.Serial = filter.Serial();
  kept.Level = filter.OptimizeLevel;
  kept.Used = true;
  kept.Keyed = source == FWhereExpressionTokens.get() && filter.OptimizeLevel == olFull;
  kept.SetStamp = builtFor;
  if (like) {
    kept.Like = true;
    LikeArgumentValues(*source, kept.LikeArguments);
  }
  return true;
}

void TDataQuery::TestOnCandidateRows(std::unique_ptr<TExpToken> condition, TSourceTable& table,
                                     const std::string& text, bool outerJoinTarget) {
  AddTempScanExpression(std::move(condition));
  if (!GeneratePlan())
    return;
  AddPlanLine("The expression:");
  AddPlanLine("");
  AddPlanLine(text);
  AddPlanLine("");
  if (outerJoinTarget)
    AddPlanLine(
        "will be applied to each candidate row in the result set as the result set is generated due to "
        "the " +
        table.TableName() + " table (" + table.AliasName() + ") being the target of an OUTER join");
  else
    AddPlanLine("is " + OptimizeLevelName(olNone) + " and will be applied to each candidate row in the " +
                table.TableName() + " table (" + table.AliasName() + ") as the result set is generated");
  AddPlanLine("");
}

void TDataQuery::ApplyWhereCondition(bool firstPass, TExpToken& token, TSourceTable& table) {
  // The condition as written, for the plan only.
  std::string text;
  if (GeneratePlan()) {
    text = ExpTokensAsString(&token);
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
  }
  if (FInPlaceResult || FSimpleFunctionResult) {
    if (firstPass || !FSimpleFunctionResult)
      PlaceWhereFilter(table, FilterCopy(token), text, false);
    return;
  }
  // A condition is rated once per execution: the first pass keeps its level for the second, and a
  // condition the first pass has dealt with needs no copy there.
  if (firstPass && ReuseKeptWhereFilter(token, table))
    return;
  const auto rated = std::find_if(FWhereRatings.begin(), FWhereRatings.end(),
                                  [&token](const auto& rating) { return rating.first == &token; });
  std::unique_ptr<TExpToken> copy;
  TOptimizeLevel level = olNone;
  // The copy rated here carries its levels into the filter.
  bool levelsRated = false;
  if (rated != FWhereRatings.end()) {
    level = rated->second;
  } else {
    copy = FilterCopy(token);
    TDataCursor& cursor = *table.DataCursor();
    TCursorReadBracket bracket(cursor);
    TFilterOptimiser optimiser(cursor);
    level = optimiser.GetExpressionOptimizeLevel(*copy, false);
    levelsRated = true;
    FWhereRatings.emplace_back(&token, level);
  }
  if (level != olNone && !firstPass)
    return;
  if (level == olNone && firstPass)
    return;
  if (!copy)
    copy = FilterCopy(token);
  const bool joined = FSourceTables.size() > 1;
  // A table below an outer join keeps every row for the join: its conditions are tested afterwards.
  const bool outerJoinTarget = joined && IsJoinedAbove(jtLeftOuter, table);
  if (outerJoinTarget || (level == olNone && !joined)) {
    TestOnCandidateRows(std::move(copy), table, text, outerJoinTarget);
    return;
  }
  if (!PlaceWhereFilter(table, std::move(copy), text, level == olNone, levelsRated, &token))
    TestOnCandidateRows(FilterCopy(token), table, text, false);
}

} // namespace qorvan
