// IN and NOT IN sub-selects: the sub-select runs once before its parent and leaves its rows in its
// canned result table (ordered by its one column). For each outer row the evaluator asks the sub-query
// to filter that table down to the rows equal to the outer value: the filter is built once per run
// with the outer expression as the parameter of its constant, and afterwards only reset, so the
// table's index answers every outer row without running the sub-select again.

#include "engine/expr/constant_folding.h"
#include "engine/expr/exp_tree.h"
#include "engine/runtime/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/sql/join_tools.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/filter.h"

namespace qorvan {

namespace {

void OuterFieldCallback(TExpObject*, const uint8_t*, TExpToken& field) {
  TDataQuery::EvaluateSourceField(field);
}

} // namespace

std::unique_ptr<TExpToken> TDataQuery::BuildSubSelectFilterTokens(TExpToken& token) {
  TExpToken* outer = token.GetArgumentExpToken(0);
  TExpToken* column = token.GetArgumentExpToken(1);
  if (outer == nullptr || column == nullptr ||
      (token.TokenOperator != eoSUBIN && token.TokenOperator != eoNOTSUBIN))
    ExecuteError("Internal error: invalid IN sub-query expression");
  auto filter = TExpToken::CopyOf(token);
  filter->ClearArgumentExpTokens();
  filter->TokenType = etBINARY;
  filter->TokenOperator = eoEQ;
  // A character, not a one-letter text: gcc 12 takes the copy of a short text for one that may overlap.
  filter->TokenLiteral.assign(1, '=');
  filter->CaseInsensitive = IsCaseConversionOfFieldExpToken(outer) &&
                            IsCaseConversionOfFieldExpToken(column) &&
                            outer->TokenOperator == column->TokenOperator;
  // The result column, read from the result table's own records.
  auto left = TExpToken::CopyOf(*column);
  left->DataSource = nullptr;
  left->SourceObject = this;
  filter->SetLeftExpToken(std::move(left));
  std::unique_ptr<TExpToken> constant = EvaluateExactConstantExpToken(
      *column, *outer, nullptr, this, OuterFieldCallback, static_cast<uint32_t>(FLocaleID));
  constant->ParamExpToken = outer;
  filter->SetRightExpToken(std::move(constant));
  return filter;
}

void TDataQuery::BuildSubSelectFilter(TExpToken& inToken) {
  if (FResultTable == nullptr || !FResultTable->IsOpen())
    ExecuteError("Internal error: IN sub-query evaluated before its execution");
  TDataCursor& result = *FResultTable;
  const uint32_t locale = static_cast<uint32_t>(FLocaleID);
  if (FSubSelectFilterHandle != 0 && FSubSelectFilterToken == &inToken) {
    result.ResetFilter(FSubSelectFilterHandle, nullptr, this, OuterFieldCallback, locale);
    return;
  }
  if (FSubSelectFilterHandle != 0) {
    // Another copy of the condition asks: its filter replaces the one linked to the old tree.
    const int32_t handle = FSubSelectFilterHandle;
    FSubSelectFilterHandle = 0;
    FSubSelectFilterToken = nullptr;
    result.DropFilter(handle);
  }
  FSubSelectFilterHandle = result.AddFilter(nullptr, BuildSubSelectFilterTokens(inToken),
                                            {.UseExisting = true, .CalculateCosts = true});
  FSubSelectFilterToken = &inToken;
  if (GeneratePlan()) {
    AddPlanLine("Sub-Query Execution");
    AddPlanLine("-------------------");
    AddPlanLine("");
    AddPlanLine("The expression:");
    AddPlanLine("");
    std::string text = ExpTokensAsString(&inToken);
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    AddPlanLine(text);
    AddPlanLine("");
    TFilter& filter = result.FindFilter(FSubSelectFilterHandle);
    AddPlanLine(std::string(filter.Rewritten ? "has been rewritten and is " : "is ") +
                OptimizeLevelName(filter.OptimizeLevel) + " and is estimated to cost " +
                std::to_string(filter.FilterTokens()->OptimizeCost) + " bytes per candidate row");
    AddPlanLine("");
  }
  result.ActivateFilter(FSubSelectFilterHandle);
}

int64_t TDataQuery::SubSelectRecordCount() {
  return FResultTable != nullptr ? FResultTable->RecordCount() : 0;
}

} // namespace qorvan
