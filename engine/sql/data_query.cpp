// The query tree's life cycle, the statement dispatch by leading keywords, the end-of-statement rule,
// and the grammar pieces every statement kind shares (table names, correlation names, options).

#include "engine/sql/data_query.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/index/index_file_format.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/table_name.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"

#include <algorithm>
#include <cctype>

namespace qorvan {

namespace {

// The parameter is taken by value and upper-cased in place, so the caller's string keeps its case.
std::string UpperText(std::string text) {
  UpperCaseLocale(0, text);
  return text;
}

// Keywords that follow a statement's first keyword, and the statement type they give.
struct TKeywordKind {
  const char* Keyword;
  uint8_t Type;
};

// Statements made of one keyword and TABLE. ParseStatementKind searches them last and demands
// TABLE after a match, so `EMPTY TABLE` gives sqlEmptyTable. A keyword that can be followed by
// anything else needs its own branch there.
constexpr TKeywordKind kTableStatements[] = {
    {"ALTER", sqlAlterTable},   {"EMPTY", sqlEmptyTable},     {"OPTIMIZE", sqlOptimizeTable},
    {"EXPORT", sqlExportTable}, {"IMPORT", sqlImportTable},   {"VERIFY", sqlVerifyTable},
    {"REPAIR", sqlRepairTable}, {"UPGRADE", sqlUpgradeTable}, {"RENAME", sqlRenameTable},
};

} // namespace

// Makes 1,025 empty slots, so positions 0 to 1,024 are valid indexes before any definition is
// built.
TDataQuery::TDataQuery(TQueryStatement& owner) : FQueryStatement(owner) {
  FFieldDefinitions.resize(kMaxFieldDefinitions + 1);
}

TDataQuery::~TDataQuery() {
  FFields.reset();
  FTransactionTables.reset();
  FStopWords.clear();
  // The cursors close before the joins go: a join dropping its filter from an open cursor would have
  // the cursor build the sets of its other filters again, each a walk over the table, for nothing.
  for (auto& table : FSourceTables)
    table->CloseCursor();
  // Every join is cleared while all source tables still exist, because a join links one table to
  // another.
  for (auto& table : FSourceTables)
    table->ClearJoins();
  // Destroys the tables one by one, the last added first; clear() would leave the order of
  // destruction open.
  while (!FSourceTables.empty())
    FSourceTables.pop_back();
  FExtraTables.clear();
  // These are plain pointers to tables destroyed above. Clearing drops them without following
  // them, as it does for FHiddenResultFields, whose fields FResultFields owns.
  FLastSmallestTable.clear();
  FJoinExpressions.clear();
  // Needs the session still alive: the result cursor is freed first, then its directory goes back
  // to the session.
  ReleaseResultTable();
  FResultFields.clear();
  FHiddenResultFields.clear();
  FPendingHiddenFields.clear();
  FUpdateFields.clear();
  FUpdateValues.clear();
  FCreateFields.clear();
  FCreateIndexes.clear();
  FCreateTextIndex.reset();
  FreeFieldDefinitions();
  FreeIndexDefinitions();
  FOrderByFields.clear();
  FGroupByFields.clear();
  FWhereExpressionTokens.reset();
  FHavingExpressionTokens.reset();
  FScanExpressionTokens.reset();
  FTempScanExpressionTokens.reset();
  // The binding points into the temporary scan condition and at a source table, both gone by now,
  // so it is emptied with them.
  FTempScanBinding = {};
  // Sub-queries go after the expression trees, whose IN tokens work on them. Each nested query
  // runs this same teardown for its own tables and result.
  FSubQueries.clear();
  FMergeQueries.clear();
}

// Resets the slots but keeps the vector's size, so the same positions can be filled again.
void TDataQuery::FreeFieldDefinitions() {
  for (auto& definition : FFieldDefinitions)
    definition.reset();
  FFieldCount = 0;
}

void TDataQuery::FreeIndexDefinitions() {
  for (auto& definition : FIndexDefinitions)
    definition.reset();
  FIndexCount = 0;
}

TDataSession& TDataQuery::DataSession() const {
  return FQueryStatement.DataSession();
}

TDataDirectory& TDataQuery::DataDirectory() const {
  return FQueryStatement.DataDirectory();
}

bool TDataQuery::GeneratePlan() const {
  return FQueryStatement.GeneratePlan();
}

uint16_t TDataQuery::ProgressPercent() const {
  return FQueryStatement.ProgressPercent();
}

// Nested queries of a statement read through this same parser, so each one goes on from the
// current token and moves it for its caller.
TExpressionParser& TDataQuery::Parser() const {
  return *FQueryStatement.ExpressionParser();
}

TExpressionVerifier& TDataQuery::Verifier() const {
  return *FQueryStatement.ExpressionVerifier();
}

// Declared [[noreturn]], so it relies on the statement's ExecuteError raising; a return from there
// would be undefined behaviour.
void TDataQuery::ExecuteError(const std::string& errorMessage) const {
  FQueryStatement.ExecuteError(errorMessage);
}

// An empty result means that no right is asked for, so a new statement type that needs one must
// get its own case. EXPORT counts as reading, IMPORT as inserting and EMPTY as deleting.
std::optional<TDatabaseRight> TDataQuery::StatementRight(uint8_t statementType) {
  switch (statementType) {
  case sqlSelect:
  case sqlExportTable:
    return drRead;
  case sqlInsert:
  case sqlImportTable:
    return drInsert;
  case sqlUpdate:
    return drUpdate;
  case sqlDelete:
  case sqlEmptyTable:
    return drDelete;
  case sqlCreateTable:
  case sqlCreateIndex:
    return drCreate;
  case sqlAlterTable:
    return drAlter;
  case sqlOptimizeTable:
  case sqlVerifyTable:
  case sqlRepairTable:
  case sqlUpgradeTable:
    return drMaintain;
  case sqlDropTable:
  case sqlDropIndex:
    return drDrop;
  case sqlRenameTable:
    return drRename;
  case sqlBackup:
    return drBackup;
  case sqlRestore:
    return drRestore;
  default:
    return std::nullopt;
  }
}

void TDataQuery::CheckStatementRights(TDataDirectory& dataDirectory) const {
  if (const auto right = StatementRight(FQueryType))
    DataSession().DoCheckRights(dataDirectory, *right);
}

TDataDirectory* TDataQuery::OpenServerDatabase(const std::string& databaseName,
                                               const TOpenDirectoryOptions& options) const {
  TDataSession& session = DataSession();
  std::string path;
  session.DoGetPath(databaseName, path);
  // The caller's options are const, so a copy is changed; CompareNames is on here whatever the
  // caller passed.
  TOpenDirectoryOptions byName = options;
  byName.CompareNames = true;
  TDataDirectory* directory = session.OpenDataDirectory(databaseName, path, byName);
  try {
    // Without them every right would read as refused.
    int32_t rights = 0;
    session.DoGetRights(databaseName, rights);
    directory->ServerRights = rights;
  } catch (...) {
    // The caller gets the pointer only on success, so a failing rights callback must give the
    // directory back here, or nobody would close it.
    session.CloseDataDirectory(directory);
    throw;
  }
  return directory;
}

// ---- Statement dispatch ---------------------------------------------------------------------------

void TDataQuery::ParseQuery(TDataQuery* callingQuery) {
  // Leaves before the parent, the parser's marks or the error contexts are touched, so an open
  // tree keeps its state.
  if (FIsOpen)
    return;
  FParentQuery = callingQuery;
  TExpressionParser& parser = Parser();
  if (parser.CheckToken('(')) {
    parser.NextToken();
    // The marks are set after the opening parenthesis, which therefore stays out of the
    // statement's text. Only a SELECT may start this way.
    parser.MarkStatement();
    parser.MarkExpression();
    FUsingParentheses = true;
    if (!parser.CheckTokenSymbol("SELECT"))
      parser.ExpectedExpressionError("SELECT");
    FQueryType = sqlSelect;
  } else {
    // Marked before the kind is read, so that the error context and the statement text both begin
    // at the first keyword.
    parser.MarkStatement();
    parser.MarkExpression();
    ParseStatementKind();
  }
  // Both branches leave the parser on the last keyword they checked. This step moves to the first
  // token of the statement's body, where the clause parsers start.
  parser.NextToken();
  // The marked text holds just the keywords read so far: `drop index` becomes "DROP INDEX SQL
  // statement". It must be taken before a clause parser reads on or sets new marks.
  const std::string context = UpperText(parser.ExpressionAsString()) + " SQL statement";
  parser.ErrorContext = context;
  Verifier().ErrorContext = context;

  switch (FQueryType) {
  case sqlSelect:
    ParseSelect();
    break;
  case sqlInsert:
    ParseInsert();
    break;
  case sqlUpdate:
    ParseUpdate();
    break;
  case sqlDelete:
    ParseDelete();
    break;
  case sqlCreateTable:
    ParseCreateTable();
    break;
  case sqlAlterTable:
    ParseAlterTable();
    break;
  case sqlCreateIndex:
    ParseCreateIndex();
    break;
  case sqlStartTransaction:
    ParseStartTransaction();
    break;
  // Kinds without a case above, such as DROP, RENAME, EMPTY, ROLLBACK and COMMIT, share one
  // parser, which tells them apart by FQueryType.
  default:
    ParseMaintenance();
    break;
  }
  // Taken after the clause parser has finished. Nested queries set marks of their own on the same
  // parser, so they must have been set back by now for the text to be this query's.
  FStatementText = parser.StatementAsString();
}

// Sets FQueryType from the leading keywords and leaves the parser on the last one it checked;
// ParseQuery relies on that when it steps forward.
void TDataQuery::ParseStatementKind() {
  TExpressionParser& parser = Parser();
  const auto requireNext = [&parser](const char* keyword) {
    parser.NextToken();
    if (!parser.CheckTokenSymbol(keyword))
      parser.ExpectedExpressionError(keyword);
  };
  if (parser.CheckTokenSymbol("SELECT")) {
    FQueryType = sqlSelect;
  } else if (parser.CheckTokenSymbol("INSERT")) {
    FQueryType = sqlInsert;
  } else if (parser.CheckTokenSymbol("UPDATE")) {
    FQueryType = sqlUpdate;
  } else if (parser.CheckTokenSymbol("DELETE")) {
    FQueryType = sqlDelete;
  } else if (parser.CheckTokenSymbol("CREATE")) {
    parser.NextToken();
    if (parser.CheckTokenSymbol("TABLE")) {
      FQueryType = sqlCreateTable;
    } else if (parser.CheckTokenSymbol("INDEX")) {
      FQueryType = sqlCreateIndex;
    } else if (parser.CheckTokenSymbol("UNIQUE")) {
      FQueryType = sqlCreateIndex;
      // Reading stops at UNIQUE, with INDEX still to come, so ParseCreateIndex has to take the
      // rest. The error context is then "CREATE UNIQUE SQL statement". NOCASE works the same way.
      FUniqueIndex = true;
    } else if (parser.CheckTokenSymbol("NOCASE")) {
      FQueryType = sqlCreateIndex;
      FNoCaseIndex = true;
    } else {
      parser.ExpectedExpressionError("TABLE, INDEX, UNIQUE, or NOCASE");
    }
  } else if (parser.CheckTokenSymbol("DROP")) {
    parser.NextToken();
    if (parser.CheckTokenSymbol("TABLE"))
      FQueryType = sqlDropTable;
    else if (parser.CheckTokenSymbol("INDEX"))
      FQueryType = sqlDropIndex;
    else
      parser.ExpectedExpressionError("TABLE or INDEX");
  } else if (parser.CheckTokenSymbol("START")) {
    requireNext("TRANSACTION");
    FQueryType = sqlStartTransaction;
  } else if (parser.CheckTokenSymbol("ROLLBACK")) {
    FQueryType = sqlRollback;
  } else if (parser.CheckTokenSymbol("COMMIT")) {
    FQueryType = sqlCommit;
  } else {
    for (const TKeywordKind& kind : kTableStatements) {
      if (parser.CheckTokenSymbol(kind.Keyword)) {
        requireNext("TABLE");
        FQueryType = kind.Type;
        // Returning here skips the error below, which is reached only when no keyword matched.
        return;
      }
    }
    parser.ExpectedExpressionError("SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, "
                                   "OPTIMIZE, EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or "
                                   "COMMIT");
  }
}

void TDataQuery::ParseEndOfStatement() {
  TExpressionParser& parser = Parser();
  // The parser is told to stop after the semicolon and no further token is asked for here, since
  // what follows belongs to another statement.
  if (parser.CheckToken(';')) {
    parser.StopAfterToken();
    return;
  }
  if (parser.CheckToken(TExpressionParser::tkEnd))
    return;
  parser.ExpectedExpressionError("end of statement");
}

// ---- Shared grammar pieces --------------------------------------------------------------------------

bool TDataQuery::TokenIsName() const {
  return Parser().TokenIsSymbol();
}

// Returns one name or two joined by a backslash, as in `sales\orders`, with the parser on the
// token after them. On a server each part must be a plain name; elsewhere only the table part must
// be.
std::string TDataQuery::ParseTableName() {
  TExpressionParser& parser = Parser();
  const bool server = DataSession().IsServer();
  // Position and literal of the part read last. The final check runs when the parser has already
  // moved past the name, so its error needs these saved values.
  int32_t line = 0, column = 0;
  std::string literal;
  const auto readPart = [&]() {
    if (!TokenIsName())
      parser.ExpectedExpressionError("table name");
    std::string part = parser.TokenAsString();
    // A database reached through the server names a database, never a folder.
    if (server && !IsPlainTableName(part))
      parser.ExpectedExpressionError("table name");
    line = parser.CurLine();
    column = parser.CurColumn();
    literal = parser.TokenLiteralString();
    parser.NextToken();
    return part;
  };
  std::string name = readPart();
  if (parser.CheckToken('\\')) {
    parser.NextToken();
    // Appended, not prefixed: gcc 12 takes the copy `"\\" + text` makes for one that may overlap.
    name += '\\';
    name += readPart();
  }
  // The table itself is always a plain name inside its database.
  if (!IsPlainTableName(MakeTableName(name, DataEngine().DataExtension).Name))
    RaiseExpectedAt(line, column, "table name", literal);
  return name;
}

// ExpectedExpressionError reports the current token; this builds the same kind of error for an
// earlier one, with the parser's own error code, names and context.
void TDataQuery::RaiseExpectedAt(int32_t line, int32_t column, const std::string& expected,
                                 const std::string& found) const {
  const TExpressionParser& parser = Parser();
  TErrorContext context;
  context.DatabaseName = parser.ErrorDBName;
  context.TableName = parser.ErrorTableName;
  context.Message = "Expected " + expected + " but instead found " + found + " in " + parser.ErrorContext;
  context.Line = line;
  context.Column = column;
  RaiseError(parser.ErrorCode, context);
}

// Without IF nothing is read and the flag stays as it was. Once IF is seen, EXISTS is required.
void TDataQuery::ParseOnlyIfExists() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("IF"))
    return;
  parser.NextToken();
  parser.ErrorIfNotSymbol("EXISTS");
  parser.NextToken();
  FOnlyIfExists = true;
}

int32_t TDataQuery::ParseInteger() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckToken(TExpressionParser::tkInteger))
    parser.ExpectedExpressionError("Integer");
  const std::string text = parser.TokenLiteralString();
  int64_t value = 0;
  // The limit is tested after each digit, so the value is at most INT32_MAX before the next
  // multiplication and int64_t cannot overflow. For 2147483648, nine digits give 214748364 and the
  // tenth goes one past the limit.
  for (char c : text) {
    value = value * 10 + (c - '0');
    if (value > INT32_MAX)
      parser.ExpectedExpressionError("Integer");
  }
  parser.NextToken();
  return static_cast<int32_t>(value);
}

TSourceTable& TDataQuery::AddSourceTable(int32_t line, int32_t column) {
  auto table = std::make_unique<TSourceTable>(*this);
  // Incremented before use, so the first table gets 1. The number stays with the table when
  // FSourceTables is put in another order.
  table->SetOutputOrder(++FOutputOrderCounter);
  table->SetPosition(line, column);
  FSourceTables.push_back(std::move(table));
  // The reference is to the heap object, not to the vector's slot, so it stays valid when more
  // tables are added.
  return *FSourceTables.back();
}

// After AS any name is taken, even a stop word. Without AS a stop word is left unread for the next
// clause, so a keyword that may follow a table must be in stopWords, or it would be taken as the
// correlation name.
void TDataQuery::ParseCorrelationName(TSourceTable& table, std::span<const std::string_view> stopWords) {
  TExpressionParser& parser = Parser();
  if (parser.CheckTokenSymbol("AS")) {
    parser.NextToken();
    if (!TokenIsName())
      parser.ExpectedExpressionError("table correlation name");
  } else {
    if (!TokenIsName())
      return;
    for (std::string_view word : stopWords)
      if (parser.CheckTokenSymbol(word))
        return;
  }
  table.SetAliasName(parser.TokenAsString());
  parser.NextToken();
}

// Skips the table itself by address, so it may be called once the table is in the list. Names
// differing only in case collide, and the error points at the other table, not at the one passed.
void TDataQuery::CheckDuplicateAlias(const TSourceTable& table) const {
  for (const auto& other : FSourceTables) {
    if (other.get() != &table && CompareTextIgnoreCase(other->AliasName(), table.AliasName()) == 0)
      Verifier().GeneralError(other->Line(), other->Column(),
                              "Duplicate table or table correlation name " + table.AliasName());
  }
}

// Starts on the word before the option's value and accepts either CODE with a number or the name
// of a locale constant.
void TDataQuery::ParseLocaleOption() {
  TExpressionParser& parser = Parser();
  parser.NextToken();
  if (parser.CheckTokenSymbol("CODE")) {
    parser.NextToken();
    if (!parser.CheckToken(TExpressionParser::tkInteger))
      parser.ExpectedExpressionError("locale code");
    const std::string text = parser.TokenLiteralString();
    // More than 10 digits are refused before std::stoll could throw out of range; 10 digits reach
    // at most 9,999,999,999, which fits int64_t and is then held to INT32_MAX.
    const int64_t code = text.size() > 10 ? -1 : std::stoll(text);
    if (code < 0 || code > INT32_MAX || !TDataEngine::IsValidLocale(static_cast<int32_t>(code)))
      parser.ExpectedExpressionError("locale code");
    FLocaleID = static_cast<int32_t>(code);
  } else {
    const std::string name = parser.TokenAsString();
    if (!TokenIsName() || !DataEngine().IsValidLocaleConstant(name))
      parser.ExpectedExpressionError("locale constant");
    FLocaleID = DataEngine().ConvertLocaleConstantToID(name);
  }
  parser.NextToken();
  // Tells a locale given in the statement from the default of FLocaleID.
  FLocaleIDSet = true;
}

void TDataQuery::ParseEncryptionOption() {
  TExpressionParser& parser = Parser();
  parser.NextToken();
  parser.ErrorIfNotSymbol("WITH");
  parser.NextToken();
  if (!parser.TokenIsString())
    parser.ExpectedExpressionError("String");
  FEncryptionPassword = parser.TokenAsString();
  // An empty password turns encryption off, yet FEncryptedSet still records that the option was
  // given.
  FEncrypted = !FEncryptionPassword.empty();
  FEncryptedSet = true;
  parser.NextToken();
}

char TDataQuery::ParseCharacterOption() {
  TExpressionParser& parser = Parser();
  std::unique_ptr<TExpToken> token = parser.ParseExpression8({});
  TExpressionVerifier& verifier = Verifier();
  verifier.CheckConstantTokenType(*token);
  if (token->DataType != dtString || token->SubType != stPlain)
    verifier.ExpectedTypesError(*token, {dtString}, {stPlain});
  const uint8_t* value = token->Value();
  // A null constant gives '\0', and characters after the first are ignored. The byte is copied out
  // because the token is freed on return.
  return token->IsNull || value == nullptr ? '\0' : static_cast<char>(value[0]);
}

// Accepts COMMIT INTERVAL n, COMMIT INTERVAL n FLUSH or COMMIT FLUSH; without COMMIT nothing is
// read.
void TDataQuery::ParseCommitOptions() {
  TExpressionParser& parser = Parser();
  if (!parser.CheckTokenSymbol("COMMIT"))
    return;
  parser.NextToken();
  if (parser.CheckTokenSymbol("INTERVAL")) {
    parser.NextToken();
    FCommitInterval = ParseInteger();
    FCommitIntervalSet = true;
    if (parser.CheckTokenSymbol("FLUSH")) {
      FCommitFlush = true;
      parser.NextToken();
    }
  } else if (parser.CheckTokenSymbol("FLUSH")) {
    // With FLUSH alone FCommitIntervalSet stays false, so the interval still counts as not given.
    FCommitFlush = true;
    parser.NextToken();
  } else {
    parser.ExpectedExpressionError("INTERVAL and/or FLUSH");
  }
}

} // namespace qorvan
