// Preparation of a SELECT up to its result: the source table is opened, the select list resolved
// (stars expanded, every column bound, typed and named), and the ORDER BY and DISTINCT columns checked
// against the result columns; the columns of merged queries are checked against this query's. Steps
// this engine version does not carry out yet are refused with 11950 before anything runs.

#include "engine/core/data_directory.h"
#include "engine/expr/exp_tree.h"
#include "engine/expr/expression_verifier.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/locale_compare.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_definition.h"

#include <algorithm>
#include <exception>

namespace qorvan {

namespace {

// This one cap bounds the select list, the ORDER BY list and the DISTINCT columns. It also lets
// the 1-based column numbers fit the uint16_t casts that store them.
constexpr size_t kMaxResultColumns = 1024;
constexpr uint16_t kMaxStringResultSize = 513;
constexpr uint16_t kMaxBytesResultSize = 512;

bool SameName(const std::string& a, const std::string& b) {
  return CompareTextIgnoreCase(a, b) == 0;
}

// Callers pass an empty source name for an expression, so SUM(Price) becomes "Sum Of Price" while
// SUM over a computed value becomes "Sum Of Expr". The names are not unique by themselves:
// BuildResultName numbers the repeats, giving "Expression", then "Expression_1".
std::string DefaultResultName(const std::string& sourceName, TResultCalculation calculation) {
  if (!sourceName.empty()) {
    switch (calculation) {
    case rcSum:
      return "Sum Of " + sourceName;
    case rcRunSum:
      return "Running Sum Of " + sourceName;
    case rcMin:
      return "Min Of " + sourceName;
    case rcMax:
      return "Max Of " + sourceName;
    case rcAvg:
      return "Average Of " + sourceName;
    case rcStdDev:
    case rcStdDevSum:
      return "StdDev Of " + sourceName;
    case rcCount:
      return "Count Of " + sourceName;
    case rcList:
      return "List Of " + sourceName;
    default:
      return sourceName;
    }
  }
  switch (calculation) {
  case rcSum:
    return "Sum Of Expr";
  case rcRunSum:
    return "Running Sum Of Expr";
  case rcMin:
    return "Min Of Expr";
  case rcMax:
    return "Max Of Expr";
  case rcAvg:
    return "Average Of Expr";
  case rcStdDev:
  case rcStdDevSum:
    return "StdDev Of Expr";
  case rcCount:
    return "Count Of Expr";
  case rcList:
    return "List of Expr";
  default:
    return "Expression";
  }
}

// A name that would pass the limit loses characters from its front, never from the suffix, so two
// different suffixes still give two different names. With the suffix 12 the tail is "_12", and
// only the last kMaxResultNameLength - 3 characters of the name are kept before it.
std::string AppendResultNameSuffix(const std::string& name, int suffix) {
  // Appended, not prefixed: gcc 12 takes the copy `"_" + text` makes for one that may overlap.
  std::string tail(1, '_');
  tail += std::to_string(suffix);
  if (name.size() + tail.size() <= TDataQuery::kMaxResultNameLength)
    return name + tail;
  const size_t keep = TDataQuery::kMaxResultNameLength - tail.size();
  return name.substr(name.size() - keep) + tail;
}

} // namespace

// The order matters here. Tables are opened first because columns are bound against them, and
// result columns are resolved before the merge, ORDER BY, HAVING and DISTINCT checks, which all
// read their types, names or numbers. The method ends either with a live result or with both
// in-place flags cleared for a canned one.
void TDataQuery::PrepareSelect() {
  // SELECT @@IDENTITY reads no table: its one-row result is made when it runs.
  if (FIdentityOnly)
    return;
  // Grouped rows are distinct already.
  if (FGroupedResult)
    FDistinctResult = false;
  OpenSourceTables();
  InitializeSourceRecordBuffers();
  // The joins are built and the condition verified before it is placed: a column no table has is
  // reported as such, where placement could only say the condition names no table it knows. Their
  // errors wait for the select list's, a HAVING without GROUP BY and the ORDER BY columns', which are
  // reported first.
  std::exception_ptr joinOrWhereError;
  try {
    PrepareJoins(true);
    VerifyWhereExpression(true);
    // Only engine errors are held back; an exception of another type leaves the method at once.
    ExtractWhereJoins();
  } catch (const EQORVANEngineError&) {
    joinOrWhereError = std::current_exception();
  }
  // After a held error the joins may be half built, so ordering and pruning are skipped. The
  // rights check stands outside the try: a refusal there is raised immediately, ahead of select
  // list errors.
  if (!joinOrWhereError) {
    SortSourceTables();
    RenumberJoinOrders();
    CheckStatementRights(*MasterSourceTable()->DataDirectory());
    // A cartesian link left beside a join to the same table would repeat every joined row.
    RemoveRedundantJoins();
  }
  ResolveResultFields();
  // This needs the types and the FHasBlobFields flag just set by ResolveResultFields. It compares
  // them with the merged queries' own result columns, so those must have been resolved by now.
  CheckMergeColumns();
  if (FHavingExpressionTokens && !FGroupedResult)
    Verifier().GeneralError(*FHavingExpressionTokens,
                            "A GROUP BY clause must exist in order to use the HAVING clause");
  CheckOrderByFields();
  // The held error is raised before any HAVING work, so the code below can count on joins and
  // conditions that were prepared without error.
  if (joinOrWhereError)
    std::rethrow_exception(joinOrWhereError);
  if (FContainsCalcFields || FGroupedResult || FHavingResult || FHasAggregateCalcs) {
    if (FHavingExpressionTokens) {
      VerifyHavingExpression(false);
      // The plan shows the condition as written, before its aggregates become result columns.
      FHavingExpressionText = ExpTokensAsString(FHavingExpressionTokens.get());
      ReplaceHavingAggregates(*FHavingExpressionTokens);
      // The condition is verified a second time because replacing its aggregates changed the token
      // tree that the first pass had checked.
      VerifyHavingExpression(true);
    }
    if (!FGroupByFields.empty())
      CheckGroupByFields();
  }
  // Aggregates only and no GROUP BY: one group of every row, never cut short by TOP.
  FSingleRowResult = FContainsCalcFields && !FContainsNonCalcFields && !FGroupedResult;
  // FGroupedResult is raised only now. Until here it has to mean a GROUP BY in the text, since the
  // HAVING check above and the missing GROUP BY check in ResolveResultFields both rely on it being
  // false for a query made of aggregates alone.
  if (FSingleRowResult)
    FGroupedResult = true;
  FSimpleFunctionResult = FSingleRowResult && IsSimpleFunctionResult();
  CheckOrderByIndex();
  // The live path leaves here, so the DISTINCT check and the steps after it apply to canned
  // results only.
  if (CanUseLiveResult()) {
    PrepareLiveResult();
    return;
  }
  // A canned result orders its rows by its own index; an existing one only saves reading past TOP.
  if (FTopRows < 0)
    FOrderByExistingIndex = false;
  if (FDistinctResult)
    CheckDistinctFields();
  VerifyConditionsAndOpenExtraTables();
  FLiveResult = false;
  FInPlaceResult = false;
}

// Makes a result name that is unique, ignoring case, among the columns before this one and that is
// not reserved. Only earlier columns are compared, so the first holder of a name keeps it and
// later ones are numbered. Names must therefore be built in column order, with the field already
// in FResultFields.
std::string TDataQuery::BuildResultName(const std::string& sourceName, const std::string& givenName,
                                        const TResultField& field, TResultCalculation calculation) const {
  // A given name that is too long keeps its last kMaxResultNameLength characters, the same end
  // that AppendResultNameSuffix preserves.
  std::string name = givenName.size() > kMaxResultNameLength
                         ? givenName.substr(givenName.size() - kMaxResultNameLength)
                         : givenName;
  if (name.empty())
    name = DefaultResultName(sourceName, calculation);
  std::string result = name;
  int suffix = 0;
  // A new suffix can clash with a column already passed, so the scan repeats until one pass
  // changes nothing. With "Total_1" and "Total" before it, a third "Total" first becomes
  // "Total_1", clashes on the second pass, becomes "Total_2", and the third pass confirms it.
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& other : FResultFields) {
      if (other.get() == &field)
        break;
      const bool collides = IsReservedFieldName(result) || SameName(other->FResultName, result);
      if (collides) {
        // The suffix goes on the original name, not on the last attempt, so the sequence is
        // "Total_1", "Total_2" and not "Total_1_2".
        result = AppendResultNameSuffix(name, ++suffix);
        changed = true;
      }
    }
    // The loop above tests nothing for the first column, as it stops at the field itself, so a
    // reserved name there is caught only by this test.
    if (!changed && IsReservedFieldName(result)) {
      result = AppendResultNameSuffix(name, ++suffix);
      changed = true;
    }
  }
  return result;
}

// Inserts one result column per visible field of the table, starting at position count. The count
// is advanced by reference, so several tables can be expanded one after the other and the caller
// learns where the expansion ended.
void TDataQuery::InsertTableResultFields(TSourceTable& table, size_t& count, int32_t line, int32_t column) {
  TDataCursor& cursor = *table.DataCursor();
  for (uint16_t pos = 1; pos <= cursor.PhysicalFieldCount(); ++pos) {
    const TFieldDefinition& definition = cursor.GetPhysicalFieldDefinition(pos);
    if (definition.Hidden)
      continue;
    auto field = std::make_unique<TResultField>(*this);
    field->FSourceTable = &table;
    field->FAliasName = table.AliasName();
    field->SetFieldName(definition.FieldName);
    field->FFieldNum = definition.FieldNum;
    field->FExpressionLiteral = definition.FieldName;
    field->FDataType = definition.DataType;
    field->FSubType = definition.SubType;
    field->FDataSize = definition.DataSize;
    field->FDataDecimals = definition.DataDecimals;
    // The column gets a token as if it had been written out, because the typing pass in
    // ResolveResultFields skips columns without one. It carries the position of the star, so that
    // a later error points at text the user wrote.
    auto token = std::make_unique<TExpToken>();
    token->TokenType = etFIELD;
    token->SourceObject = this;
    token->SourceAlias = table.AliasName();
    token->TokenLiteral = definition.FieldName;
    token->FieldName = definition.FieldName;
    token->DataType = definition.DataType;
    token->SubType = definition.SubType;
    token->SetDataSize(definition.DataSize);
    token->DataDecimals = definition.DataDecimals;
    token->Line = line;
    token->Column = column;
    field->FExpressionTokens = std::move(token);
    FResultFields.insert(FResultFields.begin() + static_cast<std::ptrdiff_t>(count), std::move(field));
    ++count;
    TResultField& inserted = *FResultFields[count - 1];
    // This number is provisional: columns inserted or shifted later change positions, and
    // ResolveResultFields renumbers the whole list when it binds the columns.
    inserted.FResultNum = static_cast<uint16_t>(count);
    inserted.FResultName.clear();
    // The name is built after the insertion because BuildResultName stops at this very field. If
    // two joined tables both have an ID, the first expands to "ID" and the second to "ID_1".
    inserted.FResultName = BuildResultName(definition.FieldName, definition.FieldName, inserted, rcNone);
  }
}

// Works in passes over the list: hidden columns are appended, stars expanded, types set, then
// columns bound, named and numbered. Each pass relies on the one before, since typing needs real
// columns in place of stars and the final numbers need a list that no longer grows.
void TDataQuery::ResolveResultFields() {
  TExpressionVerifier& verifier = Verifier();
  // Hidden columns go to the end, behind the written ones. CheckMergeColumns counts the visible
  // columns and then indexes from zero, which works only while no hidden column stands among them.
  for (auto& hidden : FPendingHiddenFields)
    FResultFields.push_back(std::move(hidden));
  // Clearing drops the emptied pointers; left in place, they would be appended as null columns by
  // another call.
  FPendingHiddenFields.clear();

  // Stars become one column per visible column of their table(s).
  size_t count = 0;
  // Here count is the number of columns already settled. For "a, *, b" and a table of three
  // visible fields, the star at index 1 is erased, three columns go in at 1 to 3, count becomes 4,
  // and index jumps to 4, where b now stands. Expanded columns are not visited again.
  for (size_t index = 0; index < FResultFields.size();) {
    TResultField& field = *FResultFields[index];
    // COUNT(*) also has the field name "*", but its calculation type keeps it from being expanded.
    if (field.FieldName() != "*" || field.FCalculationType != rcNone) {
      ++index;
      ++count;
      continue;
    }
    if (field.FResultExpressionTokens)
      verifier.GeneralError(*field.FResultExpressionTokens,
                            "Invalid use of column correlation name " + field.FResultName);
    // The star's position is copied out now, because the erase below destroys the field and its
    // tokens.
    const int32_t line = field.FExpressionTokens ? field.FExpressionTokens->Line : 0;
    const int32_t column = field.FExpressionTokens ? field.FExpressionTokens->Column : 0;
    TSourceTable* aliased = nullptr;
    if (!field.FAliasName.empty()) {
      uint16_t unused = 0;
      aliased = FindSourceTable(field.FAliasName, "*", true, unused);
      if (aliased == nullptr)
        verifier.ExpectedTokenTypesError(*field.FExpressionTokens, TExpTokenTypeSet{etFIELD});
    }
    FResultFields.erase(FResultFields.begin() + static_cast<std::ptrdiff_t>(index));
    if (aliased != nullptr) {
      InsertTableResultFields(*aliased, count, line, column);
    } else {
      std::vector<TSourceTable*> ordered;
      for (const auto& table : FSourceTables)
        ordered.push_back(table.get());
      // Only this list of pointers is sorted, so FSourceTables keeps its own order. Tables with an
      // equal output order stay in the order they have there.
      std::stable_sort(ordered.begin(), ordered.end(), [](const TSourceTable* a, const TSourceTable* b) {
        return a->OutputOrder() < b->OutputOrder();
      });
      for (TSourceTable* table : ordered)
        InsertTableResultFields(*table, count, line, column);
    }
    index = count;
  }
  // Hidden columns count towards the limit too, as they are already in the list. The error points
  // at the 1025th column when that has tokens.
  if (FResultFields.size() > kMaxResultColumns) {
    const TResultField& excess = *FResultFields[kMaxResultColumns];
    if (excess.FExpressionTokens)
      verifier.GeneralError(*excess.FExpressionTokens, "Maximum number of columns (1024) exceeded");
    ExecuteError("Maximum number of columns (1024) exceeded");
  }

  // Types of every column.
  FHasBlobFields = false;
  SetVerifierCallbacks(true);
  for (const auto& pointer : FResultFields) {
    TResultField& field = *pointer;
    if (!field.FExpressionTokens)
      continue;
    TExpToken& root = *field.FExpressionTokens;
    verifier.VerifyExpression(root, false, true);
    const bool aggregate = field.FCalculationType != rcNone;
    // An aggregate has two types: FDataType and its companions describe the argument, the FResult
    // ones describe what the function returns. For a COUNT over a text column the first is text
    // and the second is the type of the function token itself. Without an aggregate both come from
    // the same token.
    const TExpToken* argument = aggregate && root.TokenType == etFUNC ? root.GetArgumentExpToken(0) : nullptr;
    const TExpToken& typed = argument != nullptr ? *argument : root;
    field.FDataType = typed.DataType;
    field.FSubType = typed.SubType;
    // The clamp comes before the narrowing cast: a size of 70000 becomes 513, where the bare cast
    // would wrap it to 4464.
    field.FDataSize = static_cast<uint16_t>(std::clamp<int32_t>(typed.DataSize(), 0, kMaxStringResultSize));
    field.FDataDecimals = typed.DataDecimals;
    field.FResultDataType = root.DataType;
    field.FResultSubType = root.SubType;
    field.FResultDataSize =
        static_cast<uint16_t>(std::clamp<int32_t>(root.DataSize(), 0, kMaxStringResultSize));
    field.FResultDataDecimals = root.DataDecimals;
    if (field.FResultDataType == dtBlob) {
      FHasBlobFields = true;
      if (field.FIsExpression)
        FHasBlobExpressions = true;
    }
    if (field.FResultDataType == dtString) {
      // A size of 0 or 1 is taken as a text of no known length, and the column gets the full 513.
      if (field.FDataSize <= 1)
        field.FDataSize = kMaxStringResultSize;
      if (field.FResultDataSize <= 1)
        field.FResultDataSize = kMaxStringResultSize;
    } else if (field.FResultDataType == dtBytes || field.FResultDataType == dtVarBytes) {
      if (root.DataSize() > kMaxBytesResultSize)
        verifier.GeneralError(root, "Maximum field size (512) exceeded for column expression " +
                                        field.FExpressionLiteral);
      // Bytes of unknown size get the largest allowed field, for the argument and the result
      // alike.
      if (field.FResultDataSize == 0) {
        field.FDataSize = kMaxBytesResultSize;
        field.FResultDataSize = kMaxBytesResultSize;
      }
    } else if ((root.TokenType == etCONST && root.IsNull) || field.FResultDataType == dtUnknown) {
      // A column needs a type: a bare NULL or an expression whose type stays unknown has none.
      verifier.GeneralError(root, "Invalid column expression");
    }
  }

  // Binding and names.
  FContainsCalcFields = false;
  FContainsNonCalcFields = false;
  for (size_t i = 0; i < FResultFields.size(); ++i) {
    TResultField& field = *FResultFields[i];
    // An automatic name is not treated as given, so it is built afresh from the bound column
    // instead of gathering suffixes.
    const std::string given = field.FAutoResultName ? std::string() : field.FResultName;
    if (field.FCalculationType != rcNone) {
      FContainsCalcFields = true;
      uint16_t fieldNum = 0;
      // COUNT(*) is looked up as "*" because it names no column; its default name comes out as
      // "Count Of *".
      const bool countAll = field.FieldName() == "*" && field.FCalculationType == rcCount;
      TSourceTable* table =
          FindSourceTable(field.FAliasName, countAll ? "*" : field.FieldName(), true, fieldNum);
      if (table == nullptr && field.FExpressionTokens)
        verifier.ExpectedTokenTypesError(*field.FExpressionTokens, TExpTokenTypeSet{etFIELD});
      field.FSourceTable = table;
      if (table != nullptr)
        field.FAliasName = table->AliasName();
      if (countAll) {
        field.FCountAll = true;
        field.FResultName = BuildResultName("*", given, field, field.FCalculationType);
      } else {
        // An aggregate over an expression has no single source column, so its FFieldNum is left
        // alone.
        if (!field.FIsExpression)
          field.FFieldNum = fieldNum;
        field.FResultName = BuildResultName(field.FIsExpression ? std::string() : field.FieldName(), given,
                                            field, field.FCalculationType);
      }
    } else {
      // An expression counts as a plain column only if it reads a field outside an aggregate. A
      // constant next to SUM(Price) therefore needs no GROUP BY.
      if (!field.FIsExpression || !field.FExpressionTokens ||
          ExpTokensContainNonAggregateField(field.FExpressionTokens.get()))
        FContainsNonCalcFields = true;
      if (!field.FIsExpression) {
        uint16_t fieldNum = 0;
        TSourceTable* table = FindSourceTable(field.FAliasName, field.FieldName(), true, fieldNum);
        if (table == nullptr && field.FExpressionTokens)
          verifier.ExpectedTokenTypesError(*field.FExpressionTokens, TExpTokenTypeSet{etFIELD});
        field.FSourceTable = table;
        field.FAliasName = table != nullptr ? table->AliasName() : field.FAliasName;
        field.FFieldNum = fieldNum;
        field.FResultName = BuildResultName(field.FieldName(), given, field, rcNone);
      } else {
        uint16_t unused = 0;
        // An expression may belong to no table, so unlike a plain column it raises no error when
        // none is found.
        field.FSourceTable = FindSourceTable(field.FAliasName, "", true, unused);
        field.FResultName = BuildResultName("", given, field, rcNone);
      }
    }
    field.FResultNum = static_cast<uint16_t>(i + 1);
  }
  // Aggregates inside expressions are replaced only after the loop, once all columns, the hidden
  // ones included, have been bound and numbered.
  if (FHasAggregateCalcs)
    for (const auto& field : FResultFields)
      if (field->FIsAggregateExpression && field->FExpressionTokens)
        ReplaceAggregateTokens(*field->FExpressionTokens);
  if (FContainsCalcFields && FContainsNonCalcFields && !FGroupedResult) {
    for (const auto& field : FResultFields)
      if (field->FCalculationType != rcNone && field->FExpressionTokens)
        verifier.GeneralError(
            *field->FExpressionTokens,
            "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing");
  }
  if (FSubSelectType == stSubSelect && FResultFields.size() > 1 && FResultFields[1]->FExpressionTokens)
    verifier.GeneralError(*FResultFields[1]->FExpressionTokens,
                          "The number of columns in an IN sub-query cannot be more than 1");
}

// The first match in column order wins. With an alias, both the table alias and the source field
// name must match, and result names are not looked at. Without one, a result name matches even for
// an aggregate: for SUM(Price) AS Total, with includeAggregates false, "Total" finds the column
// but "Price" does not. No match gives null and a number of 0.
TResultField* TDataQuery::FindResultField(bool includeAggregates, const std::string& name,
                                          const std::string& alias, uint16_t& resultNum) const {
  resultNum = 0;
  for (const auto& field : FResultFields) {
    const bool columnAllowed = includeAggregates || field->FCalculationType == rcNone;
    bool found;
    if (!alias.empty())
      found = columnAllowed && SameName(field->FAliasName, alias) && SameName(field->FieldName(), name);
    else
      found = (columnAllowed && SameName(field->FieldName(), name)) || SameName(field->FResultName, name);
    if (found) {
      resultNum = field->FResultNum;
      return field.get();
    }
  }
  return nullptr;
}

// Turns each ORDER BY entry into a result column number, written back into its FFieldNum, so later
// steps need not look names up again.
void TDataQuery::CheckOrderByFields() {
  if (FOrderByFields.empty())
    return;
  if (FOrderByFields.size() > kMaxResultColumns)
    Verifier().GeneralError(*FOrderByFields[kMaxResultColumns]->FExpressionTokens,
                            "Maximum number of ORDER BY columns (1024) exceeded");
  for (const auto& entry : FOrderByFields) {
    // The implicit order of a sub-select has no place in the text: its errors point at the column.
    const TExpToken* position = entry->FExpressionTokens.get();
    if (FAutoOrderedResult && position->Line == 0 && !FResultFields.empty() &&
        FResultFields.front()->FExpressionTokens)
      position = FResultFields.front()->FExpressionTokens.get();
    ResolveResultColumnEntry(*position, entry->FFieldName, entry->FAliasName, entry->FFieldNum, "ORDER BY");
  }
}

// Accepts a column by number or by name; an empty name means a number was given. Numbers start at
// 1, so with two columns both 0 and 3 are refused. The code relies on the verifier's error calls
// not returning, as the lines after them use the column. The clause is only text for the messages.
void TDataQuery::ResolveResultColumnEntry(const TExpToken& position, const std::string& fieldName,
                                          const std::string& aliasName, uint16_t& fieldNum,
                                          const std::string& clause) {
  TExpressionVerifier& verifier = Verifier();
  if (fieldName.empty()) {
    if (fieldNum == 0 || fieldNum > FResultFields.size())
      verifier.ExpectedExpressionError(position, "column number");
    if (FResultFields[fieldNum - 1]->FResultDataType == dtBlob)
      verifier.GeneralError(position, "Invalid " + clause + " BLOB column number");
    return;
  }
  uint16_t resultNum = 0;
  TResultField* field = FindResultField(false, fieldName, aliasName, resultNum);
  if (field == nullptr)
    verifier.ExpectedExpressionError(position, "column name");
  // The name is replaced by its position in the result, not by the field number in the source
  // table.
  fieldNum = resultNum;
  if (field->FResultDataType == dtBlob)
    verifier.GeneralError(position, "Invalid " + clause + " BLOB column name");
}

// Looks at the result types, so it must follow ResolveResultFields. Every column with tokens is
// checked, hidden ones included, and a single BLOB among them refuses the DISTINCT.
void TDataQuery::CheckDistinctFields() {
  TExpressionVerifier& verifier = Verifier();
  for (size_t i = 0; i < FResultFields.size(); ++i) {
    const TResultField& field = *FResultFields[i];
    if (!field.FExpressionTokens)
      continue;
    if (i >= kMaxResultColumns)
      verifier.GeneralError(*field.FExpressionTokens, "Maximum number of DISTINCT columns (1024) exceeded");
    if (field.FResultDataType == dtBlob)
      verifier.GeneralError(*field.FExpressionTokens, "Invalid DISTINCT BLOB column");
  }
}

} // namespace qorvan
