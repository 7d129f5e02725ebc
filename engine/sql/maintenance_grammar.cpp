// The grammar of the table maintenance statements (EMPTY, OPTIMIZE, EXPORT, IMPORT, VERIFY, REPAIR,
// UPGRADE, DROP and RENAME TABLE, DROP INDEX) and of the transaction statements.

#include "engine/expr/expression_parser.h"
#include "engine/sql/data_query.h"

namespace qorvan {

// Reads what follows the statement's leading keywords into fields of the query, with FQueryType,
// set beforehand, choosing the branch. Optional clauses are tested in one fixed order, and
// ParseEndOfStatement closes each statement, so a clause out of place is met there as unexpected
// text. ParseTextFileOptions serves both export and import.
void TDataQuery::ParseMaintenance() {
  TExpressionParser& parser = Parser();
  if (FQueryType == sqlRollback || FQueryType == sqlCommit) {
    if (parser.CheckTokenSymbol("WORK"))
      parser.NextToken();
    // FLUSH is accepted only for COMMIT and only after the optional WORK: COMMIT WORK FLUSH sets
    // the flag, while ROLLBACK FLUSH leaves the word to ParseEndOfStatement.
    if (FQueryType == sqlCommit && parser.CheckTokenSymbol("FLUSH")) {
      FCommitFlush = true;
      parser.NextToken();
    }
    ParseEndOfStatement();
    return;
  }
  ParseOnlyIfExists();
  FResultTableName = ParseTableName();
  switch (FQueryType) {
  case sqlOptimizeTable:
    // Emptied first, so that without an ON clause no index name from before reaches the
    // optimization.
    FResultIndexName.clear();
    if (parser.CheckTokenSymbol("ON")) {
      parser.NextToken();
      if (!TokenIsName())
        parser.ExpectedExpressionError("index name");
      FResultIndexName = parser.TokenAsString();
      parser.NextToken();
    }
    if (parser.CheckTokenSymbol("NOBACKUP")) {
      FNoBackups = true;
      parser.NextToken();
    }
    break;
  case sqlExportTable:
  case sqlImportTable: {
    if (parser.CheckTokenSymbol("EXCLUSIVE")) {
      FResultExclusive = true;
      parser.NextToken();
    }
    // The two statements differ only in this word: an export needs TO before the file name, an
    // import FROM.
    const char* direction = FQueryType == sqlExportTable ? "TO" : "FROM";
    parser.ErrorIfNotSymbol(direction);
    parser.NextToken();
    if (!TokenIsName())
      parser.ExpectedExpressionError("file name");
    FResultFile = parser.TokenAsString();
    parser.NextToken();
    ParseTextFileOptions();
    break;
  }
  case sqlRepairTable:
    if (parser.CheckTokenSymbol("FORCEINDEXREBUILD")) {
      FForceIndexRebuild = true;
      parser.NextToken();
    }
    break;
  case sqlRenameTable:
    parser.ErrorIfNotSymbol("TO");
    parser.NextToken();
    FNewResultTableName = ParseTableName();
    break;
  case sqlDropIndex:
    // The index is written as table.index; the table part has already been read as the table name.
    if (parser.CheckToken('.')) {
      parser.NextToken();
      if (!TokenIsName())
        parser.ExpectedExpressionError("index name");
      FResultIndexName = parser.TokenAsString();
      parser.NextToken();
    }
    break;
  default:
    break;
  }
  ParseEndOfStatement();
}

void TDataQuery::ParseTextFileOptions() {
  TExpressionParser& parser = Parser();
  // The comma applies unless DELIMITER names another character. The options must come in the order
  // DELIMITER, WITH HEADERS, COLUMNS, DATE, TIME, DECIMAL, and each may be left out.
  FDelimiter = ',';
  if (parser.CheckTokenSymbol("DELIMITER")) {
    parser.NextToken();
    FDelimiter = ParseCharacterOption();
  }
  if (parser.CheckTokenSymbol("WITH")) {
    parser.NextToken();
    parser.ErrorIfNotSymbol("HEADERS");
    parser.NextToken();
    FHeaders = true;
  }
  if (parser.CheckTokenSymbol("COLUMNS")) {
    parser.NextToken();
    parser.ErrorIfNotSkipToken('(');
    if (!FFields)
      FFields = std::make_unique<std::vector<std::string>>();
    // The list needs at least one name, so empty parentheses are an error; names keep the order in
    // which they are written.
    do {
      if (!TokenIsName())
        parser.ExpectedExpressionError("column name");
      FFields->push_back(parser.TokenAsString());
      parser.NextToken();
    } while (parser.SkipToken(','));
    parser.ErrorIfNotSkipToken(')');
  }
  if (parser.CheckTokenSymbol("DATE")) {
    parser.NextToken();
    if (!parser.TokenIsString())
      parser.ExpectedExpressionError("date format string");
    FDateFormat = parser.TokenAsString();
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("TIME")) {
    parser.NextToken();
    if (!parser.TokenIsString())
      parser.ExpectedExpressionError("time format string");
    FTimeFormat = parser.TokenAsString();
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("DECIMAL")) {
    parser.NextToken();
    FDecSeparator = ParseCharacterOption();
  }
}

void TDataQuery::ParseStartTransaction() {
  TExpressionParser& parser = Parser();
  if (parser.CheckTokenSymbol("WITH")) {
    parser.NextToken();
    // An existing list is emptied and used again, so tables from an earlier parse do not join this
    // transaction. After WITH at least one table name is read.
    if (FTransactionTables)
      FTransactionTables->clear();
    else
      FTransactionTables = std::make_unique<std::vector<std::string>>();
    do
      FTransactionTables->push_back(ParseTableName());
    while (parser.SkipToken(','));
  }
  ParseEndOfStatement();
}

} // namespace qorvan
