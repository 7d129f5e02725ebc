// Joins and their filters: a join reads its target through one filter on the target's cursor, built
// once per run from the join condition with the target's columns kept as columns (so the cursor's
// indexes serve them) and every outer side turned into a constant linked to the expression it came
// from; for each new outer row the cursor only re-evaluates those constants (ResetFilter).

#include "engine/expr/constant_folding.h"
#include "engine/expr/exp_tree.h"
#include "engine/expr/filter_tree.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/sql/join_tools.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/filter.h"

namespace qorvan {

namespace {

void SourceFieldCallback(TExpObject*, const uint8_t*, TExpToken& field) {
  TDataQuery::EvaluateSourceField(field);
}

const TSourceTable* FieldTable(TExpToken* side) {
  const TExpToken* field = FindFieldExpToken(side);
  return field != nullptr ? dynamic_cast<const TSourceTable*>(field->DataSource) : nullptr;
}

bool DependsOnTable(const TExpToken* token, const TSourceTable& table) {
  if (token == nullptr)
    return false;
  if (token->TokenType == etUNARY)
    return DependsOnTable(token->LeftExpToken(), table);
  if (token->TokenType == etBINARY) {
    if (token->TokenOperator == eoAND || token->TokenOperator == eoOR)
      return DependsOnTable(token->LeftExpToken(), table) || DependsOnTable(token->RightExpToken(), table);
    if (IsJoinComparison(token->TokenOperator)) {
      auto* left = const_cast<TExpToken*>(token->LeftExpToken());
      auto* right = const_cast<TExpToken*>(token->RightExpToken());
      if (ExpTokensContainField(left) || ExpTokensContainField(right))
        return FieldTable(left) == &table || FieldTable(right) == &table;
    }
  }
  return false;
}

void FlipComparisons(TExpToken* token) {
  if (token == nullptr)
    return;
  if (token->TokenType == etUNARY) {
    FlipComparisons(token->LeftExpToken());
    return;
  }
  if (token->TokenType != etBINARY)
    return;
  if (IsJoinComparison(token->TokenOperator)) {
    ReverseCompareExpToken(*token);
    return;
  }
  FlipComparisons(token->LeftExpToken());
  FlipComparisons(token->RightExpToken());
}

} // namespace

bool IsJoinComparison(TExpOperator op) {
  return op >= eoEQ && op <= eoLE;
}

TJoin::TJoin(TSourceTable& owner, TJoinType joinType, std::unique_ptr<TExpToken> joinTokens,
             TSourceTable* targetTable)
    : FSourceTable(&owner), FJoinType(joinType), FTargetTable(targetTable),
      FJoinTokens(std::move(joinTokens)) {
}

TJoin::~TJoin() {
  // A cursor that cannot drop the filter is closed with it.
  BestEffortCleanup([&] { DropJoinFilter(); });
}

void TJoin::AddJoinTokens(TJoinType joinType, std::unique_ptr<TExpToken> condition) {
  if (!condition)
    return;
  FJoinType = joinType;
  AndExpTokens(FJoinTokens, std::move(condition));
}

void TJoin::FlipJoinTokens() {
  FlipComparisons(FJoinTokens.get());
}

void TJoin::Reverse(TSourceTable& source, TSourceTable& target) {
  FSourceTable = &source;
  FTargetTable = &target;
}

bool TJoin::DependsUpon(const TSourceTable& parentTable) const {
  if (DependsOnTable(FJoinTokens.get(), parentTable))
    return true;
  for (const auto& join : FTargetTable->Joins())
    if (join->DependsUpon(parentTable))
      return true;
  return false;
}

void TJoin::DropJoinFilter() {
  if (FJoinFilterHandle == 0)
    return;
  const int32_t handle = FJoinFilterHandle;
  FJoinFilterHandle = 0;
  if (FTargetTable != nullptr && FTargetTable->DataCursor() != nullptr &&
      FTargetTable->DataCursor()->IsOpen())
    FTargetTable->DataCursor()->DropFilter(handle);
}

bool TJoin::InitializeJoin(bool fromEnd) {
  BuildJoinFilter();
  PlanJoinScanTokens();
  const bool found = fromEnd ? FTargetTable->LastRecordRead() : FTargetTable->FirstRecordRead();
  return found || FJoinType == jtLeftOuter;
}

void TJoin::BuildJoinFilter() {
  if (!FJoinTokens)
    return;
  TDataQuery& query = FSourceTable->DataQuery();
  TDataCursor& cursor = *FTargetTable->DataCursor();
  const uint32_t locale = static_cast<uint32_t>(query.LocaleID());
  if (FJoinFilterHandle != 0) {
    // New outer values; the join reads its target from one end next, so finding the old row again
    // would be wasted.
    cursor.ResetFilterValues(FJoinFilterHandle, &query, SourceFieldCallback, locale);
    if (!ReadKeyedTargetRows())
      cursor.ActivateFilter(FJoinFilterHandle, false);
    return;
  }
  std::unique_ptr<TExpToken> tree = BuildNextJoinFilter(*FJoinTokens);
  DetachFieldSources(*tree);
  FJoinFilterHandle = cursor.AddFilter(nullptr, std::move(tree),
                                       {.UseExisting = true, .CalculateCosts = query.FJoinOptimizeCosts});
  if (query.GeneratePlan()) {
    if (ExpTokensContainTextSearch(FJoinTokens.get())) {
      query.AddPlanLine(
          "NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) "
          "for any I/O costs");
      query.AddPlanLine("");
    }
    if (ExpTokensContainNot(FJoinTokens.get())) {
      query.AddPlanLine(
          "NOTE: Using a NOT operator will force an optimized condition to be partially-optimized "
          "due to the need for an additional record scan to remove deleted records");
      query.AddPlanLine("");
    }
    query.AddPlanLine("The expression:");
    query.AddPlanLine("");
    std::string text = ExpTokensAsString(FJoinTokens.get());
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    query.AddPlanLine(text);
    query.AddPlanLine("");
    TFilter& filter = cursor.FindFilter(FJoinFilterHandle);
    std::string line = std::string(filter.Rewritten ? "has been rewritten and is " : "is ") +
                       OptimizeLevelName(filter.OptimizeLevel);
    if (query.FJoinOptimizeCosts)
      line += " and is estimated to cost " + std::to_string(filter.FilterTokens()->OptimizeCost) +
              " bytes per candidate row";
    query.AddPlanLine(line);
    query.AddPlanLine("");
  }
  if (!ReadKeyedTargetRows())
    cursor.ActivateFilter(FJoinFilterHandle);
}

bool TJoin::ReadKeyedTargetRows() {
  // A few target rows of one indexed equality come straight from the index, in the order the set
  // would give them: for each outer row that costs the rows found, where a set costs the table's
  // size. A read-only cursor only: a statement that changes the target walks the cursor itself.
  constexpr size_t kKeyedRowLimit = 64;
  TDataCursor& cursor = *FTargetTable->DataCursor();
  TFilter& filter = cursor.FindFilter(FJoinFilterHandle);
  size_t count = 0;
  if (!cursor.ReadOnly() ||
      !cursor.ReadKeyedFilterRecords(filter, kKeyedRowLimit, FTargetTable->KeyedRecordRoom(), count)) {
    FTargetTable->ClearKeyedRecords();
    return false;
  }
  // The cursor is not read while the rows come from the list: its set need not follow it.
  if (filter.IsActive)
    cursor.DeactivateFilter(FJoinFilterHandle);
  FTargetTable->UseKeyedRecords(count);
  return true;
}

void TJoin::PlanJoinScanTokens() {
  if (FTargetTable->JoinScanTokens() == nullptr || FScanTokensGenerated)
    return;
  TDataQuery& query = FSourceTable->DataQuery();
  if (query.GeneratePlan()) {
    query.AddPlanLine("The expression:");
    query.AddPlanLine("");
    query.AddPlanLine(ExpTokensAsString(FTargetTable->JoinScanTokens()));
    query.AddPlanLine("");
    query.AddPlanLine("is UN-OPTIMIZED");
    query.AddPlanLine("");
  }
  FScanTokensGenerated = true;
}

std::unique_ptr<TExpToken> TJoin::BuildNextJoinFilter(TExpToken& token) {
  TDataQuery& query = FSourceTable->DataQuery();
  const uint32_t locale = static_cast<uint32_t>(query.LocaleID());
  auto filterCopy = [&](TExpToken& node) {
    std::unique_ptr<TExpToken> copy =
        BuildFilterExpTokens(node, &query, SourceFieldCallback, locale, TFilterBuildOptions{false, true});
    if (!copy)
      query.ExecuteError("Internal error: table filter error");
    return copy;
  };
  auto plainCopy = [](const TExpToken& node) {
    auto copy = TExpToken::CopyOf(node);
    copy->FunctionDefinition = node.FunctionDefinition;
    return copy;
  };
  // The value of an outer expression from the current rows, re-evaluated by the cursor when the filter
  // is reset: in the partner's type where that keeps it exactly, else in its own type and marked (as a
  // folded WHERE constant), so that the filter passes the rows the comparison itself would.
  auto constantOf = [&](TExpToken& expression, const TExpToken& partner, bool linked) {
    std::unique_ptr<TExpToken> constant =
        EvaluateExactConstantExpToken(partner, expression, nullptr, &query, SourceFieldCallback, locale);
    if (linked)
      constant->ParamExpToken = &expression;
    return constant;
  };

  switch (token.TokenType) {
  case etUNARY: {
    if (!ExpTokensContainField(token.LeftExpToken()))
      return filterCopy(token);
    auto copy = plainCopy(token);
    copy->SetLeftExpToken(BuildNextJoinFilter(*token.LeftExpToken()));
    return copy;
  }
  case etBINARY: {
    TExpToken* left = token.LeftExpToken();
    TExpToken* right = token.RightExpToken();
    if (left == nullptr || right == nullptr)
      return filterCopy(token);
    if (!IsJoinComparison(token.TokenOperator)) {
      auto copy = plainCopy(token);
      copy->SetLeftExpToken(BuildNextJoinFilter(*left));
      copy->SetRightExpToken(BuildNextJoinFilter(*right));
      return copy;
    }
    const bool leftField = ExpTokensContainField(left);
    const bool rightField = ExpTokensContainField(right);
    if (leftField && rightField) {
      const TSourceTable* leftTable = FieldTable(left);
      const TSourceTable* rightTable = FieldTable(right);
      if (leftTable == rightTable) {
        if (leftTable == FTargetTable)
          return filterCopy(token);
        auto copy = plainCopy(token);
        copy->SetLeftExpToken(constantOf(*left, *left, true));
        copy->SetRightExpToken(constantOf(*right, *left, true));
        return copy;
      }
      if (rightTable == FTargetTable || leftTable == FTargetTable) {
        // The filter compares the target's column first.
        const bool targetOnRight = rightTable == FTargetTable;
        TExpToken& targetSide = targetOnRight ? *right : *left;
        TExpToken& outerSide = targetOnRight ? *left : *right;
        auto copy = plainCopy(token);
        copy->CaseInsensitive = IsCaseConversionOfFieldExpToken(left) &&
                                IsCaseConversionOfFieldExpToken(right) &&
                                left->TokenOperator == right->TokenOperator;
        copy->SetLeftExpToken(BuildNextJoinFilter(targetSide));
        copy->SetRightExpToken(constantOf(outerSide, targetSide, true));
        if (targetOnRight)
          MirrorCompareOperator(*copy);
        return copy;
      }
      auto copy = plainCopy(token);
      copy->SetLeftExpToken(constantOf(*left, *left, true));
      copy->SetRightExpToken(constantOf(*right, *left, true));
      return copy;
    }
    if (!leftField && !rightField)
      return filterCopy(token);
    if (rightField) {
      ReverseCompareExpToken(token);
      left = token.LeftExpToken();
      right = token.RightExpToken();
    }
    if (FieldTable(left) == FTargetTable)
      return filterCopy(token);
    auto copy = plainCopy(token);
    copy->SetLeftExpToken(constantOf(*left, *left, true));
    copy->SetRightExpToken(constantOf(*right, *left, false));
    return copy;
  }
  case etEXTBINARY: {
    TExpToken* first = token.GetArgumentExpToken(0);
    if (first == nullptr || !ExpTokensContainField(first) || FieldTable(first) == FTargetTable)
      return filterCopy(token);
    auto copy = plainCopy(token);
    copy->AddArgumentExpToken(constantOf(*first, *first, true));
    for (int i = 1; i < token.ArgumentCount(); ++i) {
      TExpToken* argument = token.GetArgumentExpToken(i);
      if (argument == nullptr) {
        copy->AddArgumentExpToken(nullptr);
        continue;
      }
      copy->AddArgumentExpToken(constantOf(*argument, *first, ExpTokensContainField(argument)));
    }
    return copy;
  }
  default:
    return filterCopy(token);
  }
}

} // namespace qorvan
