// The grammar of INSERT, UPDATE and DELETE: target table, column lists, values or source query, the
// UPDATE ... FROM and DELETE FROM source lists with joins, WHERE and the commit options.

#include "engine/core/data_engine.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_verifier.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/table_name.h"
#include "engine/sql/data_query.h"

namespace qorvan {

namespace {

// Reads the part of an INSERT, UPDATE or DELETE that follows its leading keyword and stores it in
// the TDataQuery. INSERT and UPDATE add the target table first, then fill FUpdateFields and
// FUpdateValues; DELETE reads its tables as one source list. UPDATE and DELETE end in the shared
// condition and option tail, while INSERT ends itself, as it takes no WHERE. Columns stay names
// here: binding them to table columns is left to verification, so the order in which parts are
// read matters only to the grammar.
constexpr std::string_view kChangeSourceAliasStops[] = {"EXCLUSIVE", "LEFT",  "RIGHT",  "INNER",
                                                        "JOIN",      "WHERE", "COMMIT", "NOJOINOPTIMIZE"};

// Without AS, a correlation name looks like any other word, so these words must not be taken for
// one: in `INSERT INTO t VALUES (1)`, VALUES starts the value list. A keyword newly allowed after
// a table name belongs in the list for that position.
constexpr std::string_view kInsertAliasStops[] = {"EXCLUSIVE", "VALUES", "SELECT"};
constexpr std::string_view kUpdateAliasStops[] = {"EXCLUSIVE", "SET"};

} // namespace

void TDataQuery::ParseTargetColumn(TUpdateField& field) {
  TExpressionParser& parser = Parser();
  // The start is marked before parsing moves on, so that ExpressionAsString can return the
  // column's text as written.
  parser.MarkExpression();
  field.FExpressionTokens = parser.ParseExpression8({pmAllowTableQualifier});
  Verifier().CheckFieldTokenType(*field.FExpressionTokens);
  field.FExpressionLiteral = parser.ExpressionAsString();
  field.FAliasName = field.FExpressionTokens->SourceAlias;
  field.FFieldName = field.FExpressionTokens->FieldName;
}

// The caller's options decide what a value may contain: UPDATE passes pmAllowTableQualifier,
// INSERT does not, and neither passes pmAllowSubSelects.
void TDataQuery::ParseUpdateValue(TUpdateValue& value, TParseOptions options) {
  TExpressionParser& parser = Parser();
  parser.MarkExpression();
  value.FExpressionTokens = parser.ParseExpression1(options);
  value.FExpressionLiteral = parser.ExpressionAsString();
}

void TDataQuery::ParseInsert() {
  TExpressionParser& parser = Parser();
  FWantLiveResult = true;
  parser.ErrorIfNotSymbol("INTO");
  parser.NextToken();
  TSourceTable& target = AddSourceTable(parser.CurLine(), parser.CurColumn());
  target.SetTableName(ParseTableName());
  ParseCorrelationName(target, kInsertAliasStops);
  if (parser.CheckTokenSymbol("EXCLUSIVE")) {
    target.SetExclusive(true);
    parser.NextToken();
  }
  // The opening parenthesis is ambiguous until the next token: `(SELECT` starts the source query,
  // anything else starts a column list. The parenthesis is already consumed, so the flag has to
  // remember that one must be closed after the query.
  bool parenthesisedSource = false;
  bool columnList = false;
  if (parser.SkipToken('(')) {
    if (parser.CheckTokenSymbol("SELECT")) {
      parenthesisedSource = true;
    } else {
      columnList = true;
      do {
        FUpdateFields.push_back(std::make_unique<TUpdateField>(*this));
        ParseTargetColumn(*FUpdateFields.back());
      } while (parser.SkipToken(','));
      parser.ErrorIfNotSkipToken(')');
    }
  }
  if (!columnList) {
    // All columns: a column-count error later points at this position.
    parser.MarkSaveToken();
    auto field = std::make_unique<TUpdateField>(*this);
    // Characters, not one-letter texts: gcc 12 takes the copy of a short text for one that may overlap.
    field->FFieldName.assign(1, '*');
    // No star was written in the statement, so its token is built by hand as a field reference
    // named `*`, leaving FUpdateFields with one entry instead of none.
    auto star = parser.GetNewExpToken();
    star->TokenType = etFIELD;
    star->TokenOperator = eoFIELD;
    star->FieldName.assign(1, '*');
    star->TokenLiteral.assign(1, '*');
    field->FExpressionLiteral.assign(1, '*');
    field->FExpressionTokens = std::move(star);
    FUpdateFields.push_back(std::move(field));
  }
  if (!parenthesisedSource && parser.CheckTokenSymbol("VALUES")) {
    parser.NextToken();
    parser.ErrorIfNotSkipToken('(');
    // Values are collected without comparing their number with the columns, which for `*` is not
    // known here.
    do {
      FUpdateValues.push_back(std::make_unique<TUpdateValue>(*this));
      ParseUpdateValue(*FUpdateValues.back(), {pmAllowExtPredicates, pmAllowParameters});
    } while (parser.SkipToken(','));
    parser.ErrorIfNotSkipToken(')');
  } else {
    if (!parser.CheckTokenSymbol("SELECT"))
      parser.ExpectedExpressionError("VALUES or SELECT");
    auto source = std::make_unique<TDataQuery>(FQueryStatement);
    source->FWantLiveResult = true;
    source->FSubSelectType = stInsertSelect;
    // The reference is taken before the move: `source` is null afterwards, but the query object
    // itself stays where it is.
    TDataQuery& query = *source;
    AddSubQuery(std::move(source));
    ParseNestedQuery(query);
    if (parenthesisedSource)
      parser.ErrorIfNotSkipToken(')');
  }
  ParseCommitOptions();
  ParseEndOfStatement();
}

void TDataQuery::ParseUpdate() {
  TExpressionParser& parser = Parser();
  FWantLiveResult = true;
  if (!TokenIsName())
    parser.ExpectedExpressionError("table name");
  TSourceTable& target = AddSourceTable(parser.CurLine(), parser.CurColumn());
  target.SetTableName(ParseTableName());
  ParseCorrelationName(target, kUpdateAliasStops);
  if (parser.CheckTokenSymbol("EXCLUSIVE")) {
    target.SetExclusive(true);
    parser.NextToken();
  }
  parser.ErrorIfNotSymbol("SET");
  parser.NextToken();
  // Each pass adds one field and one value, so equal indexes belong together: `SET a = 1, b = 2`
  // pairs entry 0 with 1 and entry 1 with 2.
  do {
    FUpdateFields.push_back(std::make_unique<TUpdateField>(*this));
    ParseTargetColumn(*FUpdateFields.back());
    parser.ErrorIfNotToken('=');
    parser.NextToken();
    FUpdateValues.push_back(std::make_unique<TUpdateValue>(*this));
    ParseUpdateValue(*FUpdateValues.back(), {pmAllowExtPredicates, pmAllowParameters, pmAllowTableQualifier});
  } while (parser.SkipToken(','));

  if (parser.CheckTokenSymbol("FROM")) {
    parser.NextToken();
    // Counted outside the loop, so the number carries over from one source to the next; `((a`
    // makes it 2 before `a` is read.
    int parentheses = 0;
    bool first = true;
    for (;;) {
      while (parser.SkipToken('('))
        ++parentheses;
      // The position is taken before ParseTableName consumes the name, so a new source table
      // records where its name begins.
      const int32_t line = parser.CurLine();
      const int32_t column = parser.CurColumn();
      parser.MarkSaveToken();
      const std::string name = ParseTableName();
      TSourceTable* table = nullptr;
      // The first source reuses `target` instead of adding a second table for the same name. After
      // `UPDATE orders o`, both `FROM orders o` and `FROM orders` pass, but `FROM orders x` is an
      // error.
      if (first) {
        // The first source is the updated table itself; the error shows the text from its name on.
        if (CompareTextIgnoreCase(MakeTableName(name, DataEngine().DataExtension).Name, target.TableName()) !=
            0)
          parser.ExpectedExpressionError("UPDATE table name", true);
        bool aliasWritten = false;
        // After AS a name is required and the stop words are not consulted; without AS, a stop
        // word means that no correlation name was written.
        if (parser.CheckTokenSymbol("AS")) {
          parser.NextToken();
          if (!TokenIsName())
            parser.ExpectedExpressionError("table correlation name");
          aliasWritten = true;
        } else if (TokenIsName()) {
          aliasWritten = true;
          for (std::string_view word : kChangeSourceAliasStops)
            aliasWritten = aliasWritten && !parser.CheckTokenSymbol(word);
        }
        if (aliasWritten) {
          if (CompareTextIgnoreCase(parser.TokenAsString(), target.AliasName()) != 0)
            parser.ExpectedExpressionError("UPDATE table correlation name");
          parser.NextToken();
        }
        ParseExclusiveOption(target);
        table = &target;
      } else {
        table = &AddSourceTable(line, column);
        table->SetTableName(name);
        ParseCorrelationName(*table, kChangeSourceAliasStops);
        ParseExclusiveOption(*table);
      }
      CheckDuplicateAlias(*table);
      ParseJoinChain(parentheses);
      first = false;
      if (!parser.CheckToken(','))
        break;
      parser.NextToken();
      // Set once a comma shows that another source follows.
      FJoinedResult = true;
    }
  }
  ParseChangeConditionAndOptions();
}

void TDataQuery::ParseDelete() {
  TExpressionParser& parser = Parser();
  FWantLiveResult = true;
  parser.ErrorIfNotSymbol("FROM");
  parser.NextToken();
  ParseSourceTableList(kChangeSourceAliasStops);
  ParseChangeConditionAndOptions();
}

// The clauses have a fixed order: WHERE, commit options, join options, end of statement. Without
// WHERE the condition tokens stay null, which VerifyWhereExpression accepts as nothing to check.
void TDataQuery::ParseChangeConditionAndOptions() {
  TExpressionParser& parser = Parser();
  if (parser.CheckTokenSymbol("WHERE")) {
    parser.NextToken();
    FHasWhereExpression = true;
    FWhereExpressionTokens = parser.ParseExpression1(
        {pmAllowExtPredicates, pmAllowParameters, pmAllowSubSelects, pmAllowTableQualifier});
  }
  ParseCommitOptions();
  ParseJoinOptimizeOptions();
  ParseEndOfStatement();
}

} // namespace qorvan
