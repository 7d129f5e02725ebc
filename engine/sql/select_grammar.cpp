// The SELECT grammar: identity query, select list, INTO, FROM with joins, WHERE, GROUP BY, HAVING,
// ORDER BY, the trailing options and the set operators. The same parser serves top-level SELECTs, the
// source of INSERT ... SELECT, sub-selects inside expressions and merged queries.

#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_verifier.h"
#include "engine/sql/data_query.h"

namespace qorvan {

namespace {

// Keywords that end a FROM-list table without being taken as its correlation name.
constexpr std::string_view kSelectAliasStops[] = {
    "EXCLUSIVE", "LEFT",  "RIGHT",     "INNER",  "JOIN",           "WHERE", "ORDER",     "GROUP", "HAVING",
    "TOP",       "RANGE", "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "UNION", "INTERSECT", "EXCEPT"};
// Differs from the list above only by COMMIT, which can follow the source query of an INSERT and
// must not be read as the correlation name of its last table.
constexpr std::string_view kInsertSourceAliasStops[] = {
    "EXCLUSIVE", "LEFT",  "RIGHT",     "INNER",  "JOIN",           "WHERE", "ORDER",     "GROUP",  "HAVING",
    "TOP",       "RANGE", "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "UNION", "INTERSECT", "EXCEPT", "COMMIT"};

// A joined table has to be followed by ON, with at most EXCLUSIVE between, so no clause keywords
// are needed here.
constexpr std::string_view kJoinAliasStops[] = {"EXCLUSIVE", "ON"};

// Restores the parser's object context and marks after a nested query was parsed, also on failure.
struct TNestedParse {
  TExpressionParser& Parser;
  TExpObject* Context;
  TExpressionParser::TMarks Marks;
  // The initializers copy the outer context and marks before the body replaces the context. The
  // marks need saving because a nested query calls MarkExpression for its own items, while the
  // outer query may still have to cut the text of the item it is in.
  TNestedParse(TExpressionParser& parser, TExpObject* nested)
      : Parser(parser), Context(parser.ObjectContext), Marks(parser.Marks()) {
    parser.ObjectContext = nested;
  }
  ~TNestedParse() {
    Parser.ObjectContext = Context;
    Parser.RestoreMarks(Marks);
  }
};

} // namespace

// Reads the clauses in their fixed order and only records them: columns are kept by name,
// positions by number, conditions as token trees. Which parts are read depends on the role of the
// query. A merged query leaves ORDER BY and further set operators to the query that leads the
// chain, and only a query that is no sub-select checks for the end of the statement.
void TDataQuery::ParseSelect() {
  TExpressionParser& parser = Parser();
  // The parser delivers @@ as two separate tokens. This form has no select list or FROM, so it
  // returns before any result field or source table is added.
  if (parser.CheckToken('@')) {
    parser.NextToken();
    parser.ErrorIfNotToken('@');
    parser.NextToken();
    parser.ErrorIfNotSymbol("IDENTITY");
    parser.NextToken();
    FIdentityOnly = true;
    ParseEndOfStatement();
    return;
  }
  if (parser.CheckTokenSymbol("ALL"))
    parser.NextToken();
  if (parser.CheckTokenSymbol("DISTINCT")) {
    FDistinctResult = true;
    parser.NextToken();
  }
  do {
    FResultFields.push_back(std::make_unique<TResultField>(*this));
    ParseResultField(*FResultFields.back());
  } while (parser.SkipToken(','));
  // True for a lone * only: in "SELECT *, a" the second item makes it false.
  FSelectAllColumns = FResultFields.size() == 1 && FResultFields.front()->FieldName() == "*";

  if (parser.CheckTokenSymbol("INTO")) {
    // A query with a parent cannot have an INTO table. For the others the name stored below makes
    // SetupResultTable open that table instead of a temporary one in the private folder.
    if (FParentQuery != nullptr)
      parser.InvalidExpressionError();
    parser.NextToken();
    FWantLiveResult = false;
    FResultTableName = ParseTableName();
  }
  parser.ErrorIfNotSymbol("FROM");
  parser.NextToken();
  ParseSelectSources();

  if (parser.CheckTokenSymbol("WHERE")) {
    parser.NextToken();
    FHasWhereExpression = true;
    // WHERE admits parameters and sub-selects but no aggregates. HAVING further down is the
    // reverse: aggregates, but neither parameters nor sub-selects.
    FWhereExpressionTokens = parser.ParseExpression1(
        {pmAllowExtPredicates, pmAllowParameters, pmAllowSubSelects, pmAllowTableQualifier});
  }
  if (parser.CheckTokenSymbol("GROUP")) {
    parser.NextToken();
    parser.ErrorIfNotSymbol("BY");
    parser.NextToken();
    FGroupedResult = true;
    do {
      auto item = std::make_unique<TGroupByField>(*this);
      item->FExpressionTokens = ParseGroupItem(item->FExpressionLiteral);
      const TExpToken& tree = *item->FExpressionTokens;
      // A column is kept by alias and name, a constant by its position in the select list: GROUP
      // BY 2 stores 2 in FFieldNum.
      if (tree.TokenType == etFIELD) {
        item->FAliasName = tree.SourceAlias;
        item->FFieldName = tree.FieldName;
      } else {
        item->FFieldNum = ColumnPosition(tree);
      }
      FGroupByFields.push_back(std::move(item));
    } while (parser.SkipToken(','));
  }
  if (parser.CheckTokenSymbol("HAVING")) {
    parser.NextToken();
    FHasHavingExpression = true;
    FHavingResult = true;
    FHavingExpressionTokens =
        parser.ParseExpression1({pmAllowAggregates, pmAllowExtPredicates, pmAllowTableQualifier});
  }
  bool explicitOrder = false;
  // In "SELECT a FROM x UNION SELECT a FROM y ORDER BY 1" the second query must stop in front of
  // ORDER, because the order applies to the merged result. ParseSetOperators of the first query
  // reads it.
  if (FMergeType == mtNone && parser.CheckTokenSymbol("ORDER")) {
    ParseOrderBy();
    explicitOrder = true;
  }
  if (!FOrderedResult && FSubSelectType == stSubSelect) {
    // A sub-select is ordered by its first column.
    FOrderedResult = true;
    FAutoOrderedResult = true;
    FOrderByCaseInsensitive = false;
    auto item = std::make_unique<TOrderByField>(*this);
    // Characters, not one-letter texts: gcc 12 takes the copy of a short text for one that may overlap.
    item->FExpressionLiteral.assign(1, '1');
    // Builds by hand the token of a constant 1, as if the text had ended in ORDER BY 1. The lowest
    // byte comes first, the layout ColumnPosition reads as well.
    auto one = std::make_unique<TExpToken>();
    one->TokenType = etCONST;
    one->TokenOperator = eoCONST;
    one->TokenLiteral.assign(1, '1');
    one->DataType = dtInteger;
    one->SetDataSize(4);
    one->Value()[0] = 1;
    item->FExpressionTokens = std::move(one);
    item->FFieldNum = 1;
    FOrderByFields.push_back(std::move(item));
  }
  ParseSelectOptions();
  if (FUsingParentheses)
    parser.ErrorIfNotSkipToken(')');
  // Returning here keeps the chain flat: in "A UNION B EXCEPT C" the loop of A reads both
  // operators, and B never sees EXCEPT.
  if (FMergeType != mtNone)
    return;
  // An ORDER BY of its own closes the query, so a set operator behind it is not taken as a
  // continuation.
  if (!explicitOrder)
    ParseSetOperators();
  // Nested queries stop here and leave the next token to the parser of the surrounding statement.
  if (FSubSelectType == stNone)
    ParseEndOfStatement();
}

void TDataQuery::ParseSelectSources() {
  ParseSourceTableList(FSubSelectType == stInsertSelect
                           ? std::span<const std::string_view>(kInsertSourceAliasStops)
                           : std::span<const std::string_view>(kSelectAliasStops));
}

// Reads tables separated by commas, each with the joins that hang on it. Both commas and joins set
// FJoinedResult.
void TDataQuery::ParseSourceTableList(std::span<const std::string_view> aliasStops) {
  TExpressionParser& parser = Parser();
  // Open parentheses are counted across the whole list, not per table, and ParseJoinChain lowers
  // the count as it meets the closing ones.
  int parentheses = 0;
  for (;;) {
    while (parser.SkipToken('('))
      ++parentheses;
    // The position is taken before the name is read, so that it is the position of the name
    // itself.
    TSourceTable& table = AddSourceTable(parser.CurLine(), parser.CurColumn());
    table.SetTableName(ParseTableName());
    ParseCorrelationName(table, aliasStops);
    ParseExclusiveOption(table);
    CheckDuplicateAlias(table);
    ParseJoinChain(parentheses);
    if (!parser.CheckToken(','))
      break;
    parser.NextToken();
    FJoinedResult = true;
  }
}

void TDataQuery::ParseExclusiveOption(TSourceTable& table) {
  if (Parser().CheckTokenSymbol("EXCLUSIVE")) {
    table.SetExclusive(true);
    Parser().NextToken();
  }
}

void TDataQuery::ParseJoinOptimizeOptions() {
  TExpressionParser& parser = Parser();
  if (parser.CheckTokenSymbol("NOJOINOPTIMIZE")) {
    FNoJoinOptimizations = true;
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("JOINOPTIMIZECOSTS")) {
    FJoinOptimizeCosts = true;
    parser.NextToken();
  }
}

// Reads the joins after one table and closes parentheses after each ON condition. For "((a JOIN b
// ON ..) JOIN c ON ..)" the count comes in as 2, falls to 1 after the first condition and to 0
// after the second.
void TDataQuery::ParseJoinChain(int& parentheses) {
  TExpressionParser& parser = Parser();
  const auto joinAhead = [&parser] {
    return parser.CheckTokenSymbol("JOIN") || parser.CheckTokenSymbol("INNER") ||
           parser.CheckTokenSymbol("LEFT") || parser.CheckTokenSymbol("RIGHT");
  };
  // Without a join the count stays untouched, so in "(a, b JOIN c ON ..)" the parenthesis opened
  // before a is closed after the join of b and c.
  if (!joinAhead())
    return;
  while (joinAhead()) {
    TJoinType joinType = jtInner;
    if (parser.CheckTokenSymbol("JOIN")) {
      parser.NextToken();
    } else {
      if (parser.CheckTokenSymbol("LEFT"))
        joinType = jtLeftOuter;
      else if (parser.CheckTokenSymbol("RIGHT"))
        joinType = jtRightOuter;
      parser.NextToken();
      // OUTER is optional and belongs to LEFT and RIGHT only; "INNER OUTER JOIN" fails at the
      // check for JOIN below.
      if (joinType != jtInner && parser.CheckTokenSymbol("OUTER"))
        parser.NextToken();
      parser.ErrorIfNotSymbol("JOIN");
      parser.NextToken();
    }
    FJoinedResult = true;
    TSourceTable& table = AddSourceTable(parser.CurLine(), parser.CurColumn());
    table.SetTableName(ParseTableName());
    ParseCorrelationName(table, kJoinAliasStops);
    if (parser.CheckTokenSymbol("EXCLUSIVE")) {
      table.SetExclusive(true);
      parser.NextToken();
    }
    CheckDuplicateAlias(table);
    parser.ErrorIfNotSymbol("ON");
    parser.NextToken();
    auto condition =
        parser.ParseExpression1({pmAllowExtPredicates, pmAllowParameters, pmAllowTableQualifier});
    FJoinExpressions.push_back(
        std::make_unique<TJoinExpression>(*this, joinType, std::move(condition), &table));
    while (parentheses > 0 && parser.CheckToken(')')) {
      parser.NextToken();
      --parentheses;
    }
  }
  // FULL is not among the words joinAhead accepts, so after a join it is refused here instead of
  // being left to the clauses that follow.
  if (parser.CheckTokenSymbol("FULL"))
    parser.InvalidExpressionError();
  if (parentheses > 0)
    parser.ExpectedTokenError(')');
}

// Returns the tree of one GROUP BY item and puts its source text into `text`. The mark must be set
// before parsing, since ExpressionAsString depends on it.
std::unique_ptr<TExpToken> TDataQuery::ParseGroupItem(std::string& text) {
  TExpressionParser& parser = Parser();
  parser.MarkExpression();
  auto tree = parser.ParseExpression8({pmAllowTableQualifier});
  TExpressionVerifier& verifier = Verifier();
  verifier.CheckFieldConstantTokenType(*tree);
  if (tree->TokenType == etCONST)
    verifier.CheckIntegerTypes(*tree, false);
  text = parser.ExpressionAsString();
  return tree;
}

uint16_t TDataQuery::ColumnPosition(const TExpToken& constant) {
  // Positions outside 1 to 65,534 are kept as 65,535, which names no column.
  const uint8_t* value = constant.Value();
  int64_t position = 0;
  if (value != nullptr && !constant.IsNull) {
    switch (constant.DataType) {
    case dtSmallInt:
      position = static_cast<int16_t>(value[0] | (value[1] << 8));
      break;
    case dtWord:
      position = static_cast<uint16_t>(value[0] | (value[1] << 8));
      break;
    case dtInteger:
      // The bytes are widened to unsigned before shifting, because a top byte of 128 or more
      // shifted by 24 would not fit a signed int. Bytes 2, 1, 0, 0 give 2 + 256 = 258.
      position = static_cast<int32_t>(
          static_cast<uint32_t>(value[0]) | (static_cast<uint32_t>(value[1]) << 8) |
          (static_cast<uint32_t>(value[2]) << 16) | (static_cast<uint32_t>(value[3]) << 24));
      break;
    default:
      position = -1;
      break;
    }
  }
  // Null constants arrive as 0, other types as -1 and negative numbers as they are; all of them
  // end as 65,535.
  return position >= 1 && position < 65535 ? static_cast<uint16_t>(position) : 65535;
}

// Expects ORDER as the current token and keeps its position. Called by ParseSelect for a single
// query and by ParseSetOperators for a merged result.
void TDataQuery::ParseOrderBy() {
  TExpressionParser& parser = Parser();
  FOrderLine = parser.CurLine();
  FOrderColumn = parser.CurColumn();
  parser.NextToken();
  parser.ErrorIfNotSymbol("BY");
  parser.NextToken();
  FOrderedResult = true;
  do {
    auto item = std::make_unique<TOrderByField>(*this);
    parser.MarkExpression();
    item->FExpressionTokens = parser.ParseExpression8({pmAllowTableQualifier});
    TExpressionVerifier& verifier = Verifier();
    verifier.CheckFieldConstantTokenType(*item->FExpressionTokens);
    if (item->FExpressionTokens->TokenType == etCONST)
      verifier.CheckIntegerTypes(*item->FExpressionTokens, false);
    if (parser.CheckTokenSymbol("ASC") || parser.CheckTokenSymbol("ASCENDING")) {
      parser.NextToken();
    } else if (parser.CheckTokenSymbol("DESC") || parser.CheckTokenSymbol("DESCENDING")) {
      item->FDescending = true;
      parser.NextToken();
    }
    item->FExpressionLiteral = parser.ExpressionAsString();
    const TExpToken& tree = *item->FExpressionTokens;
    if (tree.TokenType == etFIELD) {
      item->FAliasName = tree.SourceAlias;
      item->FFieldName = tree.FieldName;
    } else {
      item->FFieldNum = ColumnPosition(tree);
    }
    FOrderByFields.push_back(std::move(item));
  } while (parser.SkipToken(','));
  // NOCASE stands once after the last item and holds for the whole order, not for one column.
  if (parser.CheckTokenSymbol("NOCASE")) {
    FOrderByCaseInsensitive = true;
    parser.NextToken();
  }
}

// Each option may be missing, but they are tried once and in this order: a TOP after
// NOJOINOPTIMIZE is left unread here.
void TDataQuery::ParseSelectOptions() {
  TExpressionParser& parser = Parser();
  if (parser.CheckTokenSymbol("TOP")) {
    parser.NextToken();
    FTopRows = ParseInteger();
  }
  if (parser.CheckTokenSymbol("LOCALE"))
    ParseLocaleOption();
  if (parser.CheckTokenSymbol("ENCRYPTED"))
    ParseEncryptionOption();
  ParseJoinOptimizeOptions();
}

void TDataQuery::ParseSetOperators() {
  TExpressionParser& parser = Parser();
  while (parser.CheckTokenSymbol("UNION") || parser.CheckTokenSymbol("INTERSECT") ||
         parser.CheckTokenSymbol("EXCEPT")) {
    auto merged = std::make_unique<TDataQuery>(FQueryStatement);
    merged->FWantLiveResult = true;
    TMergeType mergeType;
    // Both tests have to come before NextToken moves past the operator word.
    const bool isUnion = parser.CheckTokenSymbol("UNION");
    const bool isIntersect = parser.CheckTokenSymbol("INTERSECT");
    parser.NextToken();
    const bool all = parser.CheckTokenSymbol("ALL");
    if (all)
      parser.NextToken();
    if (isUnion) {
      // UNION DISTINCT means the same as plain UNION, so the word is skipped. After INTERSECT and
      // EXCEPT it is not looked for.
      if (!all && parser.CheckTokenSymbol("DISTINCT"))
        parser.NextToken();
      mergeType = all ? mtUnionAll : mtUnion;
    } else if (isIntersect) {
      mergeType = all ? mtIntersectAll : mtIntersect;
    } else {
      mergeType = all ? mtExceptAll : mtExcept;
    }
    // Must be set before ParseQuery, because ParseSelect looks at the merge type to decide what it
    // leaves unread.
    merged->FMergeType = mergeType;
    // Taken before the move, which leaves `merged` empty.
    TDataQuery& query = *merged;
    AddMergeQuery(std::move(merged));
    // Lives for one pass of the loop, so the parser is back in the outer context before the loop
    // condition looks for the next operator.
    TNestedParse nested(parser, &query);
    query.ParseQuery(this);
  }
  // Without merged queries ParseSelect has already read the options, and they are not read a
  // second time.
  if (FMergeQueries.empty())
    return;
  if (parser.CheckTokenSymbol("ORDER"))
    ParseOrderBy();
  // Options written directly after the last merged SELECT have gone to that query; those after the
  // common ORDER BY are read here and belong to the leading query.
  ParseSelectOptions();
}

std::string TDataQuery::ParseNestedQuery(TDataQuery& query) {
  TNestedParse nested(Parser(), &query);
  query.ParseQuery(this);
  // The text is built before `nested` is destroyed, thus while the parser still has the context of
  // the nested query.
  return query.StatementText();
}

} // namespace qorvan
