/*
 * Rates the nodes of a filter tree by how far an index can answer them, and rearranges AND chains
 * by those ratings. GetExpressionOptimizeLevel walks the tree and hands each comparison, list or
 * logical node to its Rate method, which picks an index view, tries to turn the constant into key
 * intervals and, when costs are wanted, counts the keys inside. The current view and its scratch
 * interval list are shared by these steps and given up after each node that contains a field.
 * RewriteExpression works from the levels and costs stored in the nodes, so the rating has to run
 * first.
 */
#include "engine/tables/filter_optimiser.h"

#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/expr/exp_tree.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/text_index_words.h"

#include <algorithm>
#include <limits>

namespace qorvan {

namespace {

bool IsConstant(const TExpToken* token) {
  return token != nullptr && token->TokenType == etCONST;
}

bool IsOptimised(TOptimizeLevel level) {
  return level == olPartial || level == olFull;
}

// Multiplies two non-negative numbers and stops at the int64_t maximum. The test divides instead
// of multiplying, because signed overflow is undefined; with a = 10, any b above max / 10 yields
// the maximum. Checking a for zero first keeps the division valid.
int64_t SaturatedProduct(int64_t a, int64_t b) {
  if (a != 0 && b > std::numeric_limits<int64_t>::max() / a)
    return std::numeric_limits<int64_t>::max();
  return a * b;
}

// Expects a to be non-negative, so that max - a cannot itself overflow. A cost that has already
// reached the maximum stays there however much is added.
int64_t SaturatedSum(int64_t a, int64_t b) {
  return b > std::numeric_limits<int64_t>::max() - a ? std::numeric_limits<int64_t>::max() : a + b;
}

} // namespace

// One usable side is enough for an AND, as its records can be read and the other condition tested
// on them: olFull with olNone gives olPartial. Only two full sides leave nothing to read.
TOptimizeLevel TFilterOptimiser::EvaluateAndOptimizeLevels(TOptimizeLevel left, TOptimizeLevel right) {
  if (left == olFull && right == olFull)
    return olFull;
  if (left == olNone && right == olNone)
    return olNone;
  return olPartial;
}

// An OR needs both sides from an index, because a record that fails the indexed side may still
// pass the other one. So olFull with olNone gives olNone here, where the AND table gives
// olPartial.
TOptimizeLevel TFilterOptimiser::EvaluateOrOptimizeLevels(TOptimizeLevel left, TOptimizeLevel right) {
  if (left == olNone || right == olNone)
    return olNone;
  if (left == olFull && right == olFull)
    return olFull;
  return olPartial;
}

int32_t TFilterOptimiser::PhysicalRecordsUsed() const {
  return FCursor.PhysicalRecordsUsed();
}

// The I/O block size of the data file serves as the cost of reading one record. Without an open
// table it is 0, and so is every cost multiplied by it.
int64_t TFilterOptimiser::PhysicalRecordSize() const {
  return FCursor.DataTable() ? FCursor.DataTable()->DataFile().IOBlockSize() : 0;
}

const TFieldDefinition* TFilterOptimiser::Field(uint16_t fieldNum) const {
  return FCursor.DataTable() ? FCursor.DataTable()->DataFile().GetFieldDefinitionByNumber(fieldNum) : nullptr;
}

// The estimate for reading the whole table: 1000 record slots of 512 bytes give a count of 1000
// and a cost of 512000. The level is left to the caller.
void TFilterOptimiser::SetFullScan(TExpToken& token) const {
  token.OptimizeCount = PhysicalRecordsUsed();
  token.OptimizeCost = SaturatedProduct(PhysicalRecordSize(), PhysicalRecordsUsed());
}

// Prices a walk over `count` keys as their bytes plus 30 percent for a compressed index or 40
// percent for a plain one. With 20-byte keys and a count of 100 that is 2000 + 600 = 2600 or 2000
// + 800 = 2800. It reads the current view, so it must be called before DropView; without a view
// the result is 0.
int64_t TFilterOptimiser::IndexRangeCost(int32_t count) const {
  if (!FView)
    return 0;
  const int64_t bytes = SaturatedProduct(FView->Definition().KeySize, std::max(count, 0));
  // Compressed keys cost less to walk than plain ones.
  const int64_t surcharge = FView->Definition().KeyCompressionType != 0 ? bytes * 3 / 10 : bytes * 4 / 10;
  return SaturatedSum(bytes, surcharge);
}

// An empty result means the operand is no usable column, and callers test Field for null. A column
// with field number 0 is refused in both forms. UPPER or LOWER of a column counts only for a
// case-insensitive condition; otherwise the node is not matched to an index through it.
TFieldOperand TFilterOptimiser::FieldOperand(const TExpToken* operand, bool caseInsensitive) {
  if (operand != nullptr && operand->TokenType == etFIELD && operand->FieldNumber != 0)
    return {operand, false};
  if (caseInsensitive && IsCaseConversionOfFieldExpToken(operand)) {
    const TExpToken* field = operand->GetArgumentExpToken(0);
    if (field->FieldNumber != 0)
      return {field, true};
  }
  return {};
}

// Ownership moves to the cursor, so a reference taken from the view earlier, such as its scratch
// interval list, must not be used after this call.
void TFilterOptimiser::DropView() {
  if (FView)
    FCursor.KeepFilterIndexView(std::move(FView));
  FView.reset();
}

bool TFilterOptimiser::ChangeToIndexForFields(uint16_t fieldNum, bool caseInsensitive, bool anyIndex) {
  TDataTable* table = FCursor.DataTable();
  const TFieldDefinition* field = Field(fieldNum);
  if (!table || !field || fieldNum == 0)
    return false;
  TIndexFile& file = FCursor.IndexFileForFilters();
  // The bound is inclusive, and the cap at kTextIndexPos - 1 keeps the full-text index out of the
  // search.
  const int count = std::min<int>(file.IndexCount(), kTextIndexPos - 1);
  int best = -1;
  for (int pos = 0; pos <= count; ++pos) {
    const TIndexDefinition& definition = file.GetIndexDefinition(static_cast<uint8_t>(pos));
    if (definition.KeySize == 0 || definition.KeyFieldCount == 0 || definition.KeyFields[0] != fieldNum)
      continue;
    if (!anyIndex && field->DataType == dtString && definition.KeyCaseInsensitive != caseInsensitive)
      continue;
    // The strict comparison keeps the lower position on a tie: key sizes 24, 12 and 12 at
    // positions 0, 2 and 3 choose position 2. Smaller keys also give a smaller IndexRangeCost for
    // the same count.
    if (best < 0 || definition.KeySize < file.GetIndexDefinition(static_cast<uint8_t>(best)).KeySize)
      best = pos;
  }
  if (best < 0)
    return false;
  // A view already on the chosen index is kept, which saves making it again while one condition is
  // rated. On failure the earlier view stays in place, so callers must go by the result and not by
  // whether View() is set.
  if (!FView || FView->IndexPos() != best) {
    DropView();
    FView = FCursor.MakeFilterIndexView(static_cast<uint8_t>(best));
  }
  return true;
}

bool TFilterOptimiser::ChangeToTextIndex() {
  if (!FCursor.DataTable() || FCursor.GetIndexDefinition(kTextIndexPos).KeySize == 0)
    return false;
  if (!FView || FView->IndexPos() != kTextIndexPos) {
    DropView();
    FView = FCursor.MakeFilterIndexView(kTextIndexPos);
  }
  return true;
}

// Builds the intervals anew in the view's scratch list, overwriting what the caller had there, and
// counts their keys. A result of 0 can mean that no key matches, but also that there is no view,
// no statistics or no usable constant, so it does not prove that the condition passes no record.
int32_t TFilterOptimiser::GetOptimizationCount(TExpOperator op, const TExpToken& fieldToken,
                                               const TExpToken* constant, int32_t partialLength) {
  const TFieldDefinition* field = Field(fieldToken.FieldNumber);
  if (!FView || !field || FView->Definition().NoKeyStatistics)
    return 0;
  std::vector<TKeyInterval>& intervals = FView->ScratchIntervals();
  if (op == eoNE && partialLength > 0 && constant && !constant->IsNull) {
    // Every record slot but those sharing the prefix.
    if (!FView->ComparisonIntervals(eoEQ, *field, constant, partialLength, intervals))
      return 0;
    // With 1000 record slots and 40 keys sharing the prefix the estimate is 960. The lower limit
    // of 0 covers an index that counts more keys than there are slots.
    return std::max(0, PhysicalRecordsUsed() - FView->CountKeys(intervals));
  }
  if (!FView->ComparisonIntervals(op, *field, constant, partialLength, intervals))
    return 0;
  return FView->CountKeys(intervals);
}

// Counts the keys of each word that is not a stop word and takes the rarest as the estimate: words
// with 500 and 30 keys give 30.
int32_t TFilterOptimiser::GetTextSearchOptimizationCount(uint16_t fieldNum, const std::string& fieldName,
                                                         std::string_view words) {
  if (!FView || !FView->IsTextIndex() || FView->Definition().NoKeyStatistics)
    return 0;
  TLocaleStringList list;
  BuildTextWordList(FCursor.WordRulesForFilters(), FCursor.ProperTableName(), fieldName, true, false, list,
                    words);
  // -1 marks that no word has been counted yet, which keeps a real count of 0 apart from it; the
  // return turns it into 0 when nothing was counted.
  int32_t smallest = -1;
  for (const std::string& word : list.Items()) {
    if (FCursor.WordRulesForFilters().IsStopWord(word))
      continue;
    const int32_t count = FView->CountKeys(FView->TextWordInterval(fieldNum, word));
    if (smallest < 0 || count < smallest)
      smallest = count;
  }
  return std::max(smallest, 0);
}

// `fieldNum` and `fieldName` are written only on success, but `words` is already overwritten when
// the stop word test fails, so a caller must ignore all three after false.
bool TFilterOptimiser::TextSearchParts(const TExpToken& token, uint16_t& fieldNum, std::string& fieldName,
                                       std::string& words) {
  // Only TEXTSEARCH(...) = TRUE is the set of the index's records; any other test of it is scanned.
  const TExpToken* search = token.LeftExpToken();
  const TExpToken* right = token.RightExpToken();
  if (token.TokenOperator != eoEQ || !IsTextSearchExpToken(search) || !IsConstant(right) || right->IsNull ||
      right->DataType != dtBoolean || right->Value() == nullptr || GetFixed16(right->Value()) == 0)
    return false;
  const TExpToken* text = search->GetArgumentExpToken(0);
  const TExpToken* field = search->GetArgumentExpToken(1);
  if (!IsConstant(text) || text->IsNull || text->DataType != dtString || text->Value() == nullptr ||
      field == nullptr || field->TokenType != etFIELD || !FCursor.IsTextIndexField(field->FieldNumber))
    return false;
  const auto* bytes = reinterpret_cast<const char*>(text->Value());
  // The buffer size bounds the length, since a text that fills its buffer need not end in a zero
  // byte.
  words.assign(bytes, strnlen(bytes, static_cast<size_t>(text->ValueBufferSize())));
  // A search of stop words only passes every record: that is no set of index keys.
  TLocaleStringList list;
  BuildTextWordList(FCursor.WordRulesForFilters(), FCursor.ProperTableName(), field->FieldName, true, false,
                    list, words);
  bool anyWord = false;
  for (const std::string& word : list.Items())
    anyWord = anyWord || !FCursor.WordRulesForFilters().IsStopWord(word);
  if (!anyWord)
    return false;
  fieldNum = field->FieldNumber;
  fieldName = field->FieldName;
  return true;
}

// Recursive: RateLogical and the unary cases call back into it for their operands, and each such
// call may drop the view. A caller therefore must not hold a view or its intervals across the
// rating of an operand.
TOptimizeLevel TFilterOptimiser::GetExpressionOptimizeLevel(TExpToken& token, bool calculateCosts) {
  // A subtree without fields needs no record to be evaluated, hence olFull. Without costs its
  // count and cost are not touched and keep their earlier values.
  if (!ExpTokensContainField(&token)) {
    token.OptimizeLevel = olFull;
    if (calculateCosts)
      SetFullScan(token);
    return olFull;
  }
  // The pessimistic rating is stored first, so a Rate method can simply return when no index fits
  // and the node is still left with a complete full-scan rating.
  SetFullScan(token);
  token.OptimizeLevel = olNone;
  switch (token.TokenType) {
  case etUNARY:
    if (TExpToken* operand = token.LeftExpToken()) {
      if (token.TokenOperator == eoNOT) {
        // A NOT over a usable operand is rated olPartial at most, and its cost adds reading the
        // operand's records. An operand with count 100 and cost 2800, at 512 bytes a record, gives
        // 2800 + 51200 = 54000.
        if (IsOptimised(GetExpressionOptimizeLevel(*operand, calculateCosts))) {
          token.OptimizeLevel = olPartial;
          token.OptimizeCount = operand->OptimizeCount;
          token.OptimizeCost = SaturatedSum(operand->OptimizeCost,
                                            SaturatedProduct(PhysicalRecordSize(), operand->OptimizeCount));
        }
      } else if (token.TokenOperator == eoMINUS || token.TokenOperator == eoPLUS) {
        token.OptimizeLevel = GetExpressionOptimizeLevel(*operand, calculateCosts);
        token.OptimizeCount = operand->OptimizeCount;
        token.OptimizeCost = operand->OptimizeCost;
      }
    }
    break;
  case etBINARY:
    if (IsComparisonOperator(token.TokenOperator))
      RateComparison(token, calculateCosts);
    else if (token.TokenOperator == eoAND || token.TokenOperator == eoOR)
      RateLogical(token, calculateCosts);
    break;
  case etCOMPARE:
    RateCompare(token, calculateCosts);
    break;
  case etEXTBINARY:
    RateExtended(token, calculateCosts);
    break;
  default:
    break;
  }
  // Nothing is carried over to the next node through FView; the cursor keeps the view and can hand
  // it out again.
  DropView();
  return token.OptimizeLevel;
}

// A column inside UPPER or LOWER always asks for a case-insensitive index; for a plain column the
// caller decides. True also guarantees that Field() finds the definition, which the Rate methods
// rely on when they dereference it without a test.
bool TFilterOptimiser::ChooseIndexFor(const TExpToken& token, const TFieldOperand& operand,
                                      bool plainCaseInsensitive) {
  (void)token;
  if (operand.Field == nullptr)
    return false;
  return ChangeToIndexForFields(operand.Field->FieldNumber, operand.CaseConverted || plainCaseInsensitive,
                                false);
}

// Handles the ordinary comparison operators, with the column on the left and the constant on the
// right. A left side that is no column gets one more chance as a full-text search. A plain text
// column asks for a case-sensitive index here, whatever the node's case flag says, unlike in
// RateCompare.
void TFilterOptimiser::RateComparison(TExpToken& token, bool calculateCosts) {
  const TExpToken* left = token.LeftExpToken();
  const TFieldOperand operand = FieldOperand(left, token.CaseInsensitive);
  if (operand.Field == nullptr) {
    uint16_t fieldNum = 0;
    std::string fieldName;
    std::string words;
    if (!TextSearchParts(token, fieldNum, fieldName, words))
      return;
    token.OptimizeLevel = olFull;
    // If the full-text view cannot be had, the node keeps the full-scan figures although its level
    // is olFull.
    if (calculateCosts && ChangeToTextIndex()) {
      token.OptimizeCount = GetTextSearchOptimizationCount(fieldNum, fieldName, words);
      token.OptimizeCost = IndexRangeCost(token.OptimizeCount);
    }
    return;
  }
  const TExpToken* constant = token.RightExpToken();
  if (!IsConstant(constant) || !ChooseIndexFor(token, operand, false))
    return;
  std::vector<TKeyInterval>& intervals = FView->ScratchIntervals();
  // This call tests whether the constant can be expressed as a key at all. It is made without
  // costs too, because the level depends on it; GetOptimizationCount later refills the same list.
  if (!FView->ComparisonIntervals(token.TokenOperator, *Field(operand.Field->FieldNumber), constant, 0,
                                  intervals))
    return;
  token.OptimizeLevel = olFull;
  if (!calculateCosts)
    return;
  token.OptimizeCount = GetOptimizationCount(token.TokenOperator, *operand.Field, constant, 0);
  token.OptimizeCost = IndexRangeCost(token.OptimizeCount);
}

// Handles comparisons that carry their own case rule and an optional prefix length. Unlike
// RateComparison it can end in olPartial, where the keys only preselect records.
void TFilterOptimiser::RateCompare(TExpToken& token, bool calculateCosts) {
  const TExpToken* left = token.LeftExpToken();
  const TExpToken* constant = token.RightExpToken();
  TFieldOperand operand = FieldOperand(left, token.CaseInsensitive);
  if (operand.Field == nullptr || !IsConstant(constant))
    return;
  // A plain field takes the node's own case rule.
  if (!ChooseIndexFor(token, operand, !operand.CaseConverted && token.CaseInsensitive))
    return;
  std::vector<TKeyInterval>& intervals = FView->ScratchIntervals();
  if (!FView->ComparisonIntervals(token.TokenOperator, *Field(operand.Field->FieldNumber), constant,
                                  token.PartialLength, intervals))
    return;
  // Only a prefix comparison is affected by the locale here; a comparison of whole values stays
  // olFull under any locale.
  const bool collated = token.PartialLength > 0 && FCursor.LocaleID() != 0;
  if (collated && token.TokenOperator != eoEQ)
    return; // its complement is no run of keys under a collation
  // Two cases need the records read: equality of a prefix under a locale, and <> on a prefix
  // without one. In the second case the count is the number of slots less the keys that share the
  // prefix.
  const bool partial = collated || (token.TokenOperator == eoNE && token.PartialLength > 0);
  if (!calculateCosts) {
    token.OptimizeLevel = partial ? olPartial : olFull;
    return;
  }
  token.OptimizeCount =
      GetOptimizationCount(token.TokenOperator, *operand.Field, constant, token.PartialLength);
  if (partial) {
    // The keys narrow the records; reading them decides.
    token.OptimizeLevel = olPartial;
    token.OptimizeCost = SaturatedSum(IndexRangeCost(token.OptimizeCount),
                                      SaturatedProduct(PhysicalRecordSize(), token.OptimizeCount));
  } else {
    token.OptimizeLevel = olFull;
    token.OptimizeCost = IndexRangeCost(token.OptimizeCount);
  }
}

// Handles IN, NOT IN, BETWEEN and NOT BETWEEN, where argument 0 is the column and the rest are
// constants. A single unusable element ends the rating with olNone, since an index answer for only
// part of the list would not be the whole condition.
void TFilterOptimiser::RateExtended(TExpToken& token, bool calculateCosts) {
  const TExpOperator op = token.TokenOperator;
  if (op != eoIN && op != eoNOTIN && op != eoBETWEEN && op != eoNOTBETWEEN)
    return;
  const TFieldOperand operand = FieldOperand(token.GetArgumentExpToken(0), token.CaseInsensitive);
  if (operand.Field == nullptr || token.ArgumentCount() < 2)
    return;
  for (int i = 1; i < token.ArgumentCount(); ++i)
    if (!IsConstant(token.GetArgumentExpToken(i)))
      return;
  // The column and the two bounds make exactly three arguments.
  if ((op == eoBETWEEN || op == eoNOTBETWEEN) && token.ArgumentCount() != 3)
    return;
  if (!ChooseIndexFor(token, operand, false))
    return;
  const TFieldDefinition& field = *Field(operand.Field->FieldNumber);
  std::vector<TKeyInterval>& intervals = FView->ScratchIntervals();
  int64_t count = 0;
  if (op == eoIN || op == eoNOTIN) {
    // Each element is counted by itself and the counts are added, so a repeated element counts
    // twice: 5 listed twice with 10 keys gives 20. The sum is 64 bits wide and is cut to the
    // int32_t range only at the end.
    for (int i = 1; i < token.ArgumentCount(); ++i) {
      const TExpToken* element = token.GetArgumentExpToken(i);
      if (!FView->ComparisonIntervals(op == eoIN ? eoEQ : eoNE, field, element, 0, intervals))
        return;
      if (calculateCosts)
        count += GetOptimizationCount(op == eoIN ? eoEQ : eoNE, *operand.Field, element, 0);
    }
  } else {
    const TExpToken* lower = token.GetArgumentExpToken(1);
    const TExpToken* upper = token.GetArgumentExpToken(2);
    if (!FView->BetweenIntervals(op == eoNOTBETWEEN, field, lower, upper, intervals))
      return;
    // The smaller of the two open-ended counts stands in for the range. With one key for each
    // value from 0 to 999, BETWEEN 100 AND 200 compares 900 keys with 201 and takes 201, although
    // the range itself holds 101.
    if (calculateCosts)
      count = std::min(GetOptimizationCount(eoGE, *operand.Field, lower, 0),
                       GetOptimizationCount(eoLE, *operand.Field, upper, 0));
  }
  if (!calculateCosts) {
    token.OptimizeLevel = olFull;
    return;
  }
  token.OptimizeLevel = olFull;
  token.OptimizeCount = static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
  token.OptimizeCost = IndexRangeCost(token.OptimizeCount);
}

// Rates both operands first, then combines them. Without costs only the level is set, and the node
// keeps the full-scan figures.
void TFilterOptimiser::RateLogical(TExpToken& token, bool calculateCosts) {
  TExpToken* left = token.LeftExpToken();
  TExpToken* right = token.RightExpToken();
  if (!left || !right)
    return;
  const TOptimizeLevel leftLevel = GetExpressionOptimizeLevel(*left, calculateCosts);
  const TOptimizeLevel rightLevel = GetExpressionOptimizeLevel(*right, calculateCosts);
  const bool isAnd = token.TokenOperator == eoAND;
  if (!calculateCosts) {
    token.OptimizeLevel = isAnd ? EvaluateAndOptimizeLevels(leftLevel, rightLevel)
                                : EvaluateOrOptimizeLevels(leftLevel, rightLevel);
    return;
  }
  if (!isAnd) {
    token.OptimizeLevel = EvaluateOrOptimizeLevels(leftLevel, rightLevel);
    if (IsOptimised(token.OptimizeLevel)) {
      // Records that pass both sides are counted twice, so the sum may exceed the number of slots.
      // It is formed in 64 bits because two int32_t counts can overflow. An OR rated olNone keeps
      // its full-scan figures instead.
      token.OptimizeCount = static_cast<int32_t>(
          std::min<int64_t>(static_cast<int64_t>(left->OptimizeCount) + right->OptimizeCount,
                            std::numeric_limits<int32_t>::max()));
      token.OptimizeCost = SaturatedSum(left->OptimizeCost, right->OptimizeCost);
    }
    return;
  }
  // With equal costs neither side is demoted, and the cost of one side stands for both.
  if (left->OptimizeCost == right->OptimizeCost) {
    token.OptimizeCount = std::min(left->OptimizeCount, right->OptimizeCount);
    token.OptimizeCost = left->OptimizeCost;
    token.OptimizeLevel = EvaluateAndOptimizeLevels(left->OptimizeLevel, right->OptimizeLevel);
    return;
  }
  TExpToken& cheaper = left->OptimizeCost < right->OptimizeCost ? *left : *right;
  TExpToken& dearer = &cheaper == left ? *right : *left;
  // Compares testing the dearer condition on the cheaper side's records with answering it from its
  // own index. With a count of 10 and 512 bytes a record, reading costs 5120; against a dearer
  // cost of 28000 the dearer side becomes olNone with count 10 and cost 5120, and an olFull
  // cheaper side makes the AND olPartial.
  const int64_t readCheaper = SaturatedProduct(cheaper.OptimizeCount, PhysicalRecordSize());
  if (readCheaper < dearer.OptimizeCost) {
    // Reading the cheaper side's records beats answering the dearer side on its own.
    dearer.OptimizeLevel = olNone;
    // Only this node's rating is replaced; the nodes below it keep theirs. RewriteExpression later
    // sees the changed cost and level.
    dearer.OptimizeCount = cheaper.OptimizeCount;
    dearer.OptimizeCost = readCheaper;
  }
  token.OptimizeCount = std::min(left->OptimizeCount, right->OptimizeCount);
  token.OptimizeCost = SaturatedSum(left->OptimizeCost, right->OptimizeCost);
  token.OptimizeLevel = EvaluateAndOptimizeLevels(left->OptimizeLevel, right->OptimizeLevel);
}

// Picks the condition that should run first. Ties go to the left, so equal conditions are not
// moved about.
TExpToken& TFilterOptimiser::CompareCosts(TExpToken& left, TExpToken& right, bool useCosts) {
  if (useCosts && left.OptimizeCost != right.OptimizeCost) {
    // A lower cost is not enough for the right side: at cost 500 with olNone it loses to a left
    // side at 900 with olFull. It may win without an index only when the left side has none
    // either.
    const bool rightUsable =
        IsOptimised(right.OptimizeLevel) || (left.OptimizeLevel == olNone && right.OptimizeLevel == olNone);
    return right.OptimizeCost < left.OptimizeCost && rightUsable ? right : left;
  }
  // Without costs, or when they are equal, the level decides: olFull before olPartial before
  // olNone.
  if ((left.OptimizeLevel == olNone && IsOptimised(right.OptimizeLevel)) ||
      (left.OptimizeLevel == olPartial && right.OptimizeLevel == olFull))
    return right;
  return left;
}

// Descends through nested ANDs and returns the best condition below. Anything else, an OR
// included, counts as one condition and is not entered. On the way it refreshes the parent links
// and the Level of the operands of each AND it enters, and RewriteExpression compares those
// levels.
TExpToken& TFilterOptimiser::GetSmallestCost(TExpToken* upperToken, TExpToken& token, bool useCosts) {
  if (token.TokenType == etBINARY && token.TokenOperator == eoAND && token.LeftExpToken() &&
      token.RightExpToken()) {
    TExpToken& left = *token.LeftExpToken();
    TExpToken& right = *token.RightExpToken();
    left.SetUpperExpToken(&token);
    right.SetUpperExpToken(&token);
    left.Level = token.Level + 1;
    right.Level = token.Level + 1;
    return CompareCosts(GetSmallestCost(&token, left, useCosts), GetSmallestCost(&token, right, useCosts),
                        useCosts);
  }
  token.SetUpperExpToken(upperToken);
  return token;
}

// Works from the top down: the best condition of the whole chain is brought to the left of this
// node, then each operand is treated the same way. Nodes other than a complete AND are left as
// they are, so chains below an OR or NOT are not reordered.
bool TFilterOptimiser::RewriteExpression(TExpToken& token, bool useCosts) {
  token.Level = 1;
  if (token.TokenType != etBINARY || token.TokenOperator != eoAND || !token.LeftExpToken() ||
      !token.RightExpToken())
    return false;
  bool changed = false;
  TExpToken& l = GetSmallestCost(&token, *token.LeftExpToken(), useCosts);
  TExpToken& r = GetSmallestCost(&token, *token.RightExpToken(), useCosts);
  TExpToken& best = CompareCosts(l, r, useCosts);
  if (&best == &l) {
    // The best condition lies deeper than the other side's best, so they trade places before the
    // operands are swapped. With b best, (a AND b) AND c becomes (a AND c) AND b and then b AND (a
    // AND c).
    if (r.Level < l.Level) {
      ExchangeExpTokens(l, r);
      SwapExpTokenOperands(token);
      changed = true;
    }
  } else if (l.Level < r.Level && !(&l == token.LeftExpToken() && &r == token.RightExpToken())) {
    // The best condition is on the right and deeper, so the exchange alone brings it up to the
    // left: with c best, a AND (b AND c) becomes c AND (b AND a). Two direct operands go to the
    // plain swap below instead.
    changed = ExchangeExpTokens(l, r);
  } else {
    SwapExpTokenOperands(token);
    changed = true;
  }
  // The operands as they now stand, each rewritten the same way below this node.
  if (TExpToken* left = token.LeftExpToken())
    changed = RewriteExpression(*left, useCosts) || changed;
  // The recursive call stands before `|| changed` so that it runs even when a change was already
  // recorded; the other way round, short-circuiting would skip the subtree.
  if (TExpToken* right = token.RightExpToken())
    changed = RewriteExpression(*right, useCosts) || changed;
  return changed;
}

} // namespace qorvan
