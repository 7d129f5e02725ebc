#pragma once

// TFilterOptimiser: decides which parts of a filter tree a cursor's indexes answer, estimates what each
// part costs, and reorders AND chains so that the cheapest condition runs first. Every node it rates
// gets OptimizeLevel (olNone: records must be read, olPartial: an index narrows them, olFull: the index
// answers alone) and, when costs are asked for, OptimizeCount (estimated records, from the lower-key
// counts of the index, 0 for an index without key statistics) and OptimizeCost (estimated bytes read).
// Without costs the level alone is decided: no index keys are counted, and the nodes keep the full-scan
// estimate. The SQL processor plans with the same ratings.
//
// Index choice never moves the cursor: the chosen index is held in an index view of the optimiser's
// own. Used on the cursor's thread inside its read bracket; raises what the index file raises.

#include "engine/expr/exp_token.h"
#include "engine/tables/filter_key_ranges.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace qorvan {

class TDataCursor;

// The parts of a single-field condition: the field token and whether the UPPER/LOWER form holds it.
struct TFieldOperand {
  const TExpToken* Field = nullptr;
  bool CaseConverted = false;
};

class TFilterOptimiser {
public:
  explicit TFilterOptimiser(TDataCursor& cursor) : FCursor(cursor) {}

  // The AND and OR tables of levels.
  static TOptimizeLevel EvaluateAndOptimizeLevels(TOptimizeLevel left, TOptimizeLevel right);
  static TOptimizeLevel EvaluateOrOptimizeLevels(TOptimizeLevel left, TOptimizeLevel right);

  // Rates the tree, writing level, count and cost into every node it visits.
  TOptimizeLevel GetExpressionOptimizeLevel(TExpToken& token, bool calculateCosts);
  // Moves the cheapest condition of every AND chain up and to the left; true when the tree changed.
  // The root stays the root.
  bool RewriteExpression(TExpToken& token, bool useCosts);
  TExpToken& GetSmallestCost(TExpToken* upperToken, TExpToken& token, bool useCosts);
  static TExpToken& CompareCosts(TExpToken& left, TExpToken& right, bool useCosts);

  // Chooses the index (positions 0 to the cursor's index count) whose first key field is `fieldNum`,
  // with the given case-insensitivity unless `anyIndex` or the field is not text; the smallest key
  // size wins, then the lower position. True when one was found (it becomes View()).
  bool ChangeToIndexForFields(uint16_t fieldNum, bool caseInsensitive, bool anyIndex);
  // The full-text index as the view (false when the table has none).
  bool ChangeToTextIndex();
  TFilterIndexView* View() const { return FView.get(); }
  // Gives the view back to the cursor for the next rating of its index.
  void DropView();

  // Keys of the view's index for a condition (0 with NoKeyStatistics).
  int32_t GetOptimizationCount(TExpOperator op, const TExpToken& fieldToken, const TExpToken* constant,
                               int32_t partialLength);
  int32_t GetTextSearchOptimizationCount(uint16_t fieldNum, const std::string& fieldName,
                                         std::string_view words);

  // The field of a condition operand: a column, or UPPER/LOWER of a column when `caseInsensitive`.
  static TFieldOperand FieldOperand(const TExpToken* operand, bool caseInsensitive);
  // A TEXTSEARCH(words IN field) = TRUE test that the full-text index can answer: its field and words.
  bool TextSearchParts(const TExpToken& token, uint16_t& fieldNum, std::string& fieldName,
                       std::string& words);

  // Record slots of the table and the bytes of one.
  int32_t PhysicalRecordsUsed() const;
  int64_t PhysicalRecordSize() const;

private:
  void SetFullScan(TExpToken& token) const;
  int64_t IndexRangeCost(int32_t count) const;
  const TFieldDefinition* Field(uint16_t fieldNum) const;
  void RateComparison(TExpToken& token, bool calculateCosts);
  void RateCompare(TExpToken& token, bool calculateCosts);
  void RateExtended(TExpToken& token, bool calculateCosts);
  void RateLogical(TExpToken& token, bool calculateCosts);
  bool ChooseIndexFor(const TExpToken& token, const TFieldOperand& operand, bool plainCaseInsensitive);

  TDataCursor& FCursor;
  std::unique_ptr<TFilterIndexView> FView;
};

} // namespace qorvan
