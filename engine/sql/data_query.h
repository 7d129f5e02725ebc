#pragma once

// TDataQuery: the parsed form of one SQL statement (its query tree): the statement kind, its clause
// records, its expression trees and options, and the state preparation and execution add. A statement
// owns one top-level tree; a tree owns its sub-selects (IN (SELECT ...), INSERT ... SELECT) and the
// queries merged into it by UNION, INTERSECT and EXCEPT.
//
// ParseQuery reads the whole statement from the statement's parser (which is the lexer of every
// statement kind); every grammar error is engine error 11949 at the offending token, in the context
// made of the statement's leading keywords and " SQL statement". PrepareQuery opens the tables of
// INSERT, UPDATE and DELETE, binds their columns and verifies their values and conditions; ExecuteQuery
// runs a prepared tree; its errors are 11950 through the statement (ExecuteError). Steps of preparation
// and execution that this engine version does not carry out yet raise 11950 naming the statement kind.
//
// One thread at a time (the statement's); no locks of its own.

#include "engine/expr/evaluator.h"
#include "engine/expr/exp_token.h"
#include "engine/expr/parse_options.h"
#include "engine/runtime/char_set.h"
#include "engine/sql/query_clauses.h"
#include "engine/sql/query_types.h"
#include "engine/sql/result_row_set.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/filter_set_stamp.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qorvan {

class TQueryStatement;
class TDataSession;
class TDataDirectory;
struct TOpenDirectoryOptions;
class TDataCursor;
class TFilter;
class TExpressionParser;
class TExpressionVerifier;
class TRowProgress;
struct TFieldDefinition;
struct TIndexDefinition;

// Gives a directory the query opened back to its session.
struct TDirectoryRelease {
  TDataSession* Session = nullptr;
  void operator()(TDataDirectory* directory) const;
};

// The source tables an expression refers to.
using TTableSet = std::vector<TSourceTable*>;

class TDataQuery : public TExpSubSelect {
public:
  static constexpr int32_t kDefaultIndexPageSize = 4096;
  static constexpr int32_t kDefaultBlobBlockSize = 512;
  static constexpr int kMaxFieldDefinitions = 1024;
  static constexpr int kMaxIndexDefinitions = 32;
  static constexpr int kTextIndexSlot = 31;
  // A result column's name keeps at most this many characters (its last ones).
  static constexpr size_t kMaxResultNameLength = 60;
  // The ORDER BY columns a result table's primary index takes (the record ID ends it).
  static constexpr size_t kMaxOrderKeyColumns = 127;
  // A column origin ("table.column", its database) keeps at most this many characters.
  static constexpr size_t kMaxOriginLength = 100;

  explicit TDataQuery(TQueryStatement& owner);
  ~TDataQuery() override;
  TDataQuery(const TDataQuery&) = delete;
  TDataQuery& operator=(const TDataQuery&) = delete;

  // ---- Parsing ----
  // Parses one statement from the statement parser's current token (a sub-select or merged query from
  // its SELECT, with the calling query as parent). Does nothing while the tree is open.
  void ParseQuery(TDataQuery* callingQuery);

  // ---- Preparation and execution ----
  // Checks the statement's right on its directory and prepares what this engine version prepares.
  void PrepareQuery();
  // Runs the prepared tree (sub-queries and merge queries first) and writes the plan when the
  // statement asks for one. ResultSet is the result cursor after a SELECT, null otherwise. False when
  // the user aborted the result generation.
  bool ExecuteQuery(TDataCursor*& resultSet);
  // Raises 11950 with the message and the statement's database name.
  [[noreturn]] void ExecuteError(const std::string& errorMessage) const;
  // Asks the session's check-rights callback for the right the statement kind needs on a directory.
  void CheckStatementRights(TDataDirectory& dataDirectory) const;
  // Inside the database server: opens a database by name (its folder from the session's path callback)
  // and stores the user's rights on it in the directory, for the rights checks that follow. The caller
  // closes the directory through the session.
  TDataDirectory* OpenServerDatabase(const std::string& databaseName,
                                     const TOpenDirectoryOptions& options) const;
  // The right a statement type needs; nothing for the transaction statements.
  static std::optional<TDatabaseRight> StatementRight(uint8_t statementType);

  // Memory the rows of a DISTINCT, grouped or merged result may take while they are told apart in
  // memory; past it they are told apart through the result table's index (tests lower it).
  void SetResultRowSetBudget(size_t bytes) { FResultRowSetBudget = bytes; }
  // Memory the rows of an ordered result and their keys may take while they are put in order; past it
  // they wait in temporary files (tests lower it).
  void SetOrderedResultBudget(size_t bytes) { FOrderedResultBudget = bytes; }
  static constexpr size_t kDefaultOrderedResultBudget = size_t{256} << 20;

  // ---- Reports ----
  // The statement's progress with abort (Abort stays as it was without a callback).
  void DoAbortProgress(uint16_t percentDone, bool& abort);

  // ---- IN sub-selects (sub_select.cpp) ----
  // Called by the evaluator on an IN sub-select's query with the IN or NOT IN token: installs (first
  // call of a run) or resets the filter of the result table that keeps the rows equal to the token's
  // current left value.
  void BuildSubSelectFilter(TExpToken& inToken) override;
  // Rows of the filtered result table.
  int64_t SubSelectRecordCount() override;

  // ---- Plan ----
  // Appends one plan line (wrapped at 80 columns) to the statement's plan.
  void AddPlanLine(const std::string& text);

  // ---- Properties ----
  TQueryStatement& QueryStatement() const { return FQueryStatement; }
  TDataSession& DataSession() const;
  TDataDirectory& DataDirectory() const;
  TDataQuery* ParentQuery() const { return FParentQuery; }
  uint8_t QueryType() const { return FQueryType; }
  const std::vector<std::unique_ptr<TDataQuery>>& SubQueries() const { return FSubQueries; }
  const std::vector<std::unique_ptr<TDataQuery>>& MergeQueries() const { return FMergeQueries; }
  TSourceTable* MasterSourceTable() const {
    return FSourceTables.empty() ? nullptr : FSourceTables.front().get();
  }
  const std::vector<std::unique_ptr<TSourceTable>>& SourceTables() const { return FSourceTables; }
  const std::vector<std::unique_ptr<TSourceTable>>& ExtraTables() const { return FExtraTables; }
  const std::vector<std::unique_ptr<TJoinExpression>>& JoinExpressions() const { return FJoinExpressions; }
  const std::vector<std::unique_ptr<TResultField>>& ResultFields() const { return FResultFields; }
  const std::vector<TResultField*>& HiddenResultFields() const { return FHiddenResultFields; }
  const std::vector<std::unique_ptr<TUpdateField>>& UpdateFields() const { return FUpdateFields; }
  const std::vector<std::unique_ptr<TUpdateValue>>& UpdateValues() const { return FUpdateValues; }
  const std::vector<std::unique_ptr<TCreateField>>& CreateFields() const { return FCreateFields; }
  const std::vector<std::unique_ptr<TCreateIndex>>& CreateIndexes() const { return FCreateIndexes; }
  TCreateIndex* CreateTextIndex() const { return FCreateTextIndex.get(); }
  const std::vector<std::unique_ptr<TOrderByField>>& OrderByFields() const { return FOrderByFields; }
  const std::vector<std::unique_ptr<TGroupByField>>& GroupByFields() const { return FGroupByFields; }
  double ExecutionTime() const { return FExecutionTime; }
  bool IsOpen() const { return FIsOpen; }
  // How many runs verified their conditions again for the parameters they bound.
  int64_t ConditionVerifications() const { return FConditionVerifications; }
  // How many times a plain source column was matched against the result column it is copied into
  // (its definitions looked up and compared): once per column while the kept result stands.
  int64_t ColumnCopyResolutions() const { return FColumnCopyResolutions; }
  TSubSelectType SubSelectType() const { return FSubSelectType; }
  void SetSubSelectType(TSubSelectType value) { FSubSelectType = value; }
  TMergeType MergeType() const { return FMergeType; }
  void SetMergeType(TMergeType value) { FMergeType = value; }
  bool GroupedResult() const { return FGroupedResult; }
  int32_t MaxNumOfRows() const { return FMaxNumOfRows; }
  void SetMaxNumOfRows(int32_t value) { FMaxNumOfRows = value; }
  bool WantLiveResult() const { return FWantLiveResult; }
  void SetWantLiveResult(bool value) { FWantLiveResult = value; }
  bool IsLiveResult() const { return FLiveResult; }
  bool InPlaceResult() const { return FInPlaceResult; }
  int32_t RowsAffected() const { return FRowsAffected; }
  bool SelectAllColumns() const { return FSelectAllColumns; }
  void SetSelectAllColumns(bool value) { FSelectAllColumns = value; }
  TDataCursor* ResultTable() const { return FResultTable; }
  // What a server tells its client of a prepared SELECT's result before the first execution.
  struct TAnnouncedResult {
    // How many of the result's columns the caller sees: the first ones; the others are the statement's
    // own bookkeeping.
    uint16_t VisibleFields = 0;
    // The name and temporary mark the result cursor has once the statement has run.
    std::string TableName;
    bool Temporary = false;
  };
  // Makes the result table of a prepared SELECT that has none yet before the first execution, so that
  // a server can describe it with the prepare. An execution empties and fills a canned table again. An
  // INTO table is made (or refused) only by the execution, as on a local session: a private table of
  // the same definitions stands for it until then, and the execution's table replaces it.
  TAnnouncedResult OpenResultBeforeExecution();
  int32_t LocaleID() const { return FLocaleID; }
  bool UsingParentheses() const { return FUsingParentheses; }
  void SetUsingParentheses(bool value) { FUsingParentheses = value; }
  const std::vector<std::string>* TransactionTables() const { return FTransactionTables.get(); }
  const std::string& StatementText() const { return FStatementText; }
  bool GeneratePlan() const;
  uint16_t ProgressPercent() const;

  // ---- Fields (the grammar's record of the statement; read by the later stages and by tests) ----
  bool FNoCaseIndex = false;
  bool FUniqueIndex = false;
  bool FDistinctResult = false;
  bool FHasAggregateCalcs = false, FHasAvgs = false, FHasStdDevs = false, FHasRunSums = false;
  bool FHasExpressions = false, FHasBlobExpressions = false;
  bool FHasScanExpressions = false, FHasTempScanExpressions = false;
  bool FJoinedResult = false;
  bool FNoJoinOptimizations = false;
  bool FJoinOptimizeCosts = false;
  bool FHasWhereExpression = false, FHasHavingExpression = false;
  bool FOrderedResult = false, FAutoOrderedResult = false;
  bool FOrderByExistingIndex = false;
  uint8_t FOrderByIndexPos = 0;
  bool FOrderByContainsExpressions = false;
  bool FOrderByCaseInsensitive = false;
  bool FSingleRowResult = false, FSimpleFunctionResult = false;
  uint8_t FSimpleFunctionIndexPos = 0;
  bool FHavingResult = false;
  std::string FResultTableName, FNewResultTableName;
  bool FResultExclusive = false;
  std::string FResultIndexName, FResultFile;
  char FDelimiter = '\0';
  bool FHeaders = false;
  std::unique_ptr<std::vector<std::string>> FFields; // COLUMNS of EXPORT and IMPORT
  std::string FDateFormat = "yyyy-mm-dd";
  std::string FTimeFormat = "hh:mm:ss.zzz ampm";
  char FDecSeparator = '.';
  bool FForceIndexRebuild = false;
  bool FHasBlobFields = false;
  bool FWhereCostSet = false;
  int64_t FTotalWhereCost = 0;
  std::unique_ptr<TExpToken> FWhereExpressionTokens, FHavingExpressionTokens, FScanExpressionTokens,
      FTempScanExpressionTokens;
  // The temporary scan condition as bound at its first row of a run. When it is `column op constant`
  // over a non-text column or `text column [NOT] LIKE constant`, the column's definition is kept here
  // so that each row reads the value straight from the record without looking the definition up
  // again. Cleared whenever the condition is built or dropped.
  struct TColumnComparisonBinding {
    const TExpToken* Condition = nullptr; // null: not bound yet
    TSourceTable* Table = nullptr;        // null: the condition has another form
    TExpToken* Column = nullptr;
    bool Like = false;
    TFieldDefinition Field;
  };
  TColumnComparisonBinding FTempScanBinding;
  // The HAVING condition's text for the plan.
  std::string FHavingExpressionText;
  int32_t FSubSelectFilterHandle = 0;
  // The IN token whose left value the sub-select filter re-evaluates (its parameter).
  const TExpToken* FSubSelectFilterToken = nullptr;
  bool FEncrypted = false;
  std::string FEncryptionPassword;
  int32_t FLocaleID = 0;
  int32_t FIndexPageSize = kDefaultIndexPageSize;
  int32_t FBlobBlockSize = kDefaultBlobBlockSize;
  std::string FDescription;
  uint16_t FUserMajorVersion = 1, FUserMinorVersion = 0;
  int32_t FLastAutoInc = -1;
  bool FNoBackups = false;
  int32_t FCommitInterval = 0;
  bool FCommitFlush = false;
  bool FEncryptedSet = false, FLocaleIDSet = false, FIndexPageSizeSet = false, FBlobBlockSizeSet = false,
       FDescriptionSet = false, FUserMajorVersionSet = false, FUserMinorVersionSet = false,
       FCommitIntervalSet = false;
  int32_t FTopRows = -1;
  int32_t FRangeStart = -1, FRangeEnd = -1;
  bool FOnlyIfExists = false, FOnlyIfNotExists = false;
  std::vector<std::string> FStopWords;
  bool FStopWordsSet = false;
  TCharSet FSpaceChars{}, FIncludeChars{};
  bool FSpaceCharsSet = false, FIncludeCharsSet = false;
  bool FIdentityOnly = false;
  bool FStructureAltered = false, FContainsNonCalcFields = false, FContainsCalcFields = false;
  // Field and index definitions that a definition statement builds (slot 0 of the indexes is the
  // primary index, slot 31 the full-text index).
  uint16_t FFieldCount = 0;
  std::vector<std::unique_ptr<TFieldDefinition>> FFieldDefinitions;
  uint8_t FIndexCount = 0;
  std::array<std::unique_ptr<TIndexDefinition>, kMaxIndexDefinitions> FIndexDefinitions;
  // Frees the built definitions and sets both counts to 0.
  void FreeFieldDefinitions();
  void FreeIndexDefinitions();

private:
  friend class TQueryStatement;

  TExpressionParser& Parser() const;
  TExpressionVerifier& Verifier() const;

  // ---- Grammar (one file per statement family) ----
  void ParseStatementKind();
  void ParseEndOfStatement();
  // The table-name rule: a name, or a name, "\" and a name.
  std::string ParseTableName();
  bool TokenIsName() const;
  // Raises the parser's expected-item error at a position of an item already read.
  [[noreturn]] void RaiseExpectedAt(int32_t line, int32_t column, const std::string& expected,
                                    const std::string& found) const;
  void ParseOnlyIfExists();
  int32_t ParseInteger();
  // A level-8 primary that the verifier requires to be a plain-string constant; its first character.
  char ParseCharacterOption();
  void ParseLocaleOption();
  void ParseEncryptionOption();
  TSourceTable& AddSourceTable(int32_t line, int32_t column);
  void ParseCorrelationName(TSourceTable& table, std::span<const std::string_view> stopWords);
  void CheckDuplicateAlias(const TSourceTable& table) const;
  // FROM-list sources with the join chain (SELECT, UPDATE ... FROM, DELETE).
  void ParseJoinChain(int& parentheses);
  // Parses a sub-select or INSERT source query with this query as caller, the parser's object context
  // and marks set back afterwards; returns its statement text.
  std::string ParseNestedQuery(TDataQuery& query);
  // The column position an integer constant of ORDER BY or GROUP BY names (65,535 when none).
  static uint16_t ColumnPosition(const TExpToken& constant);
  void ParseCommitOptions();

  void ParseSelect();
  void ParseSelectSources();
  // The comma-separated source tables with their correlation names, EXCLUSIVE and join chains.
  void ParseSourceTableList(std::span<const std::string_view> aliasStops);
  void ParseExclusiveOption(TSourceTable& table);
  // NOJOINOPTIMIZE and JOINOPTIMIZECOSTS, each optional, in that order.
  void ParseJoinOptimizeOptions();
  // The end of UPDATE and DELETE: WHERE, the commit options, the join options, the statement's end.
  void ParseChangeConditionAndOptions();
  void ParseSelectOptions();
  void ParseSetOperators();
  void ParseOrderBy();
  void ParseResultField(TResultField& field);
  void SetAggregateCalculation(TResultField& field, TExpToken& aggregate, const std::string& text,
                               const TExpToken& position);
  void AddHiddenAggregates(TExpToken& token);
  std::unique_ptr<TExpToken> ParseGroupItem(std::string& text);

  void ParseInsert();
  void ParseUpdate();
  void ParseDelete();
  void ParseTargetColumn(TUpdateField& field);
  void ParseUpdateValue(TUpdateValue& value, TParseOptions options);

  void ParseCreateTable();
  void ParseCreateIndex();
  void ParseAlterTable();
  void ParseCreateField(TCreateField& field, bool typeRequired, bool secondName);
  void ParseFieldConstraints(TCreateField& field);
  std::string ParseConstraintValue(std::string_view item);
  void ParsePrimaryKey(TCreateIndex& index);
  // A new column token naming the same column (an index column made from a column definition).
  static std::unique_ptr<TExpToken> CopyColumnToken(const TExpToken& name);
  void ParseIndexFields(TCreateIndex& index);
  // The columns after the opening parenthesis, and the closing one.
  void ParseIndexColumns(TCreateIndex& index);
  void ParseIndexCompression(TCreateIndex& index);
  void ParseTableOptions(bool alterTable);
  void ParseTextIndex();
  std::string ParseTextIndexText();

  void ParseMaintenance();
  void ParseTextFileOptions();
  void ParseStartTransaction();

  // ---- Execution ----
  void WritePlanHeader();
  void WritePlanFooter();
  void ExecuteStartTransaction();
  void ExecuteRollback();
  void ExecuteCommit();
  bool ExecuteSelect(TDataCursor*& resultSet);
  void ExecuteInsert();
  void ExecuteUpdate();
  void ExecuteDelete();
  bool HasParameters() const;
  // Makes a prepared tree ready for another run: WHERE filters (but the kept ones) and costs, join
  // and sub-select filter marks, the tables' end marks and the temporary scan expression are reset.
  void ResetFilters();
  // Refreshes every source table's cursor and writes the "Tables Involved" plan section; refreshes
  // the tables named by LASTAUTOINC and IDENT_CURRENT.
  void RefreshSourceTables();
  void RefreshExtraTables();
  // ---- Preparation (query_preparation.cpp) ----
  void PrepareInsert();
  void PrepareUpdate();
  void PrepareDelete();
  // UPDATE and DELETE share everything but the SET list.
  void PrepareChange(bool withSetList);
  void OpenSourceTables();
  void OpenExtraTables();
  // The last steps of preparing a statement over source tables: WHERE and scan conditions verified,
  // joins verified, reduced and extracted again when there are several tables, extra tables opened.
  void VerifyConditionsAndOpenExtraTables();

  // ---- SELECT preparation and select-list resolution (select_preparation.cpp) ----
  void PrepareSelect();
  // Expands stars, binds, types and names every result column and checks the select-list rules.
  void ResolveResultFields();
  // Inserts one result column per visible column of the table at position `count`, advancing it.
  void InsertTableResultFields(TSourceTable& table, size_t& count, int32_t line, int32_t column);
  // The given name (its last 60 characters), else one made from the source name and the calculation,
  // with "_1", "_2", ... until it collides with no earlier column, RecordID or RecordHash.
  std::string BuildResultName(const std::string& sourceName, const std::string& givenName,
                              const TResultField& field, TResultCalculation calculation) const;
  TResultField* FindResultField(bool includeAggregates, const std::string& name, const std::string& alias,
                                uint16_t& resultNum) const;
  void CheckOrderByFields();
  // Resolves a GROUP BY or ORDER BY entry to a result column, by position or by name (`fieldNum` gets
  // the column's number), refusing BLOB columns; `clause` names the clause in the errors.
  void ResolveResultColumnEntry(const TExpToken& position, const std::string& fieldName,
                                const std::string& aliasName, uint16_t& fieldNum, const std::string& clause);
  void CheckDistinctFields();
  void InitializeSourceRecordBuffers();

  // ---- Column binding and evaluation (column_binding.cpp) ----
public:
  // The source table that has the column (the first in list order; with an alias only tables of that
  // correlation name); "*" (or empty with allowEmptyName) gives the first matching table. Null: none.
  TSourceTable* FindSourceTable(const std::string& alias, const std::string& fieldName, bool allowEmptyName,
                                uint16_t& fieldNum) const;
  TSourceTable* FindSourceTableByAlias(const std::string& alias) const;
  // Binds a column token to its source table and column; false when no source table has it.
  bool BindSourceField(TExpToken& fieldToken) const;
  // The source table a token bound before still names (same table, alias and column name), or null.
  TSourceTable* BoundSourceTable(const TExpToken& fieldToken) const;
  // Reads the column of the token's source table's current row into the token.
  static void EvaluateSourceField(TExpToken& fieldToken);
  // The same for a token whose source table the caller has found.
  static void ReadSourceField(TSourceTable& table, TExpToken& fieldToken);

private:
  // The table LASTAUTOINC or IDENT_CURRENT names, kept among the extra tables (opened at preparation).
  TSourceTable* AddExtraTable(const std::string& tableName);
  // Installs the field and table callbacks of this query's verification.
  void SetVerifierCallbacks(bool fieldsAllowed);
  // Verifies a condition against the source tables; it must be boolean.
  void VerifyCondition(TExpToken& token, bool allowUnknownTypes);
  void VerifyWhereExpression(bool allowUnknownTypes);
  void VerifyScanExpression(bool allowUnknownTypes);
  void VerifyJoins(bool allowUnknownTypes);
  // Verifies WHERE, scan and join conditions again for a run with parameters, unless the last run
  // verified them with parameters of the same type, size and null flag and nothing in them reads a
  // parameter's value (text converted to a date, function arguments, sub-selects).
  void ReverifyConditions();
  bool ConditionsReadParameterValues() const;
  bool EvaluateScanExpression();
  bool EvaluateTempScanExpression();
  void EvaluateSourceTokens(TExpToken& token);
  void EvaluateConstantTokens(TExpToken& token);
  uint32_t EvaluationLocale() const;

  // ---- INSERT and UPDATE column lists (update_columns.cpp) ----
  void ResolveUpdateFields(bool allowStar);
  void AddTableUpdateFields(TSourceTable& table, int32_t line, int32_t column,
                            std::vector<std::unique_ptr<TUpdateField>>& into);
  void VerifyUpdateValues(bool allowUnknownTypes);
  // INSERT ... SELECT: one value per visible result column of the source query (VerifyUpdateValues
  // checks them against the target columns).
  void AddSubQueryUpdateValues();

  // ---- WHERE-clause optimisation (where_optimisation.cpp) ----
  void WriteWherePlanHeader();
  void ApplyWhereConditions(bool firstPass);
  // The first pass, where a keyed kept filter may give the driver its records at once (see
  // FKeyedReadsAllowed) when `keyedReads`.
  void ApplyFirstWherePass(bool keyedReads);
  void SplitWhereConditions(bool firstPass, TExpToken& token);
  void ApplyWhereCondition(bool firstPass, TExpToken& token, TSourceTable& table);
  // The correlation name a sub-tree refers to (empty: no field); false when it refers to several.
  static bool GetExpressionAliases(const TExpToken& token, std::string& alias);
  std::unique_ptr<TExpToken> FilterCopy(TExpToken& token);
  void AddTempScanExpression(std::unique_ptr<TExpToken> condition);
  // Places the condition as a filter on the table's cursor; with the cost rule, one that costs more than
  // the filters placed before it is dropped again (false).
  // `source`, when given, is the condition the filter was copied from: a filter that may serve the
  // next run too is kept for it (see FKeptWhereFilters).
  bool PlaceWhereFilter(TSourceTable& table, std::unique_ptr<TExpToken> condition, const std::string& text,
                        bool costRule, bool levelsRated = false, TExpToken* source = nullptr);
  // The filter an earlier run kept for this condition and table, with its constant refreshed and its
  // set built again, in place of a new copy, rating and filter; false when there is none or it no
  // longer fits (it is dropped then).
  bool ReuseKeptWhereFilter(TExpToken& token, TSourceTable& table);
  // The field-free arguments of a LIKE of a column (pattern, escape), evaluated, as one byte string.
  void LikeArgumentValues(TExpToken& like, std::string& values);
  // Reads the few records of a keyed kept filter for its table's run, leaving the filter inactive;
  // false when the cursor cannot answer it so.
  bool ReadKeyedRecords(TFilter& filter, int32_t handle, TSourceTable& table);
  // Drops the kept filters the first WHERE pass of this run did not take up again.
  void DropUnusedKeptWhereFilters();
  bool IsKeptWhereFilter(const TSourceTable* table, int32_t handle) const;
  // The condition (a filter copy) goes to the temporary scan expression, tested on each candidate row.
  void TestOnCandidateRows(std::unique_ptr<TExpToken> condition, TSourceTable& table, const std::string& text,
                           bool outerJoinTarget);

  // ---- Join graph (join_graph.cpp) ----
  void ChainSourceTables();
  void AddJoinExpressions(bool allowUnknownTypes);
  // The source table a JOIN ... ON condition joins its target from; null when none.
  TSourceTable* FindJoinSourceTable(TExpToken& token, const TSourceTable& target);
  // The table of the first column of an expression; null when none.
  TSourceTable* FieldSourceTable(TExpToken* side) const;
  // True when every column of the tree belongs to a table of join order at most `position`.
  bool ReferencesJoinedTables(TExpToken* token, uint16_t position) const;
  void ResolveRightOuterJoins();
  void RemoveRedundantJoins();
  // Makes `table` the source of the join that leads to it (reversing the joins above it first).
  void ReverseJoin(TJoinType joinType, TSourceTable& table);
  void MoveSourceTable(const TSourceTable& before, const TSourceTable& moved, bool insert);
  void SortSourceTables();
  void RenumberJoinOrders();
  TSourceTable* FindJoinParent(TJoinType joinType, const TSourceTable& table) const;
  bool IsInnerJoinTarget(const TSourceTable& table) const;
  bool IsJoinedAbove(TJoinType joinType, const TSourceTable& table) const;
  TSourceTable* FindJoinRoot(TSourceTable& table) const;
  bool IsJoinTarget(const TJoin* exceptJoin, const TSourceTable& table) const;
  bool JoinLeadsTo(const TSourceTable& from, const TSourceTable& to) const;
  // Joins, filters and reads of the source tables for UPDATE ... FROM and DELETE with several tables.
  void PrepareJoins(bool allowUnknownTypes);

  // ---- Join and WHERE condition placement (join_placement.cpp) ----
  // The tables an expression refers to; true when it cannot be given to one table or to the two sides
  // of one join comparison.
  bool GetJoinAliases(TExpToken& token, TTableSet& tables);
  static bool MergeTableSets(const TTableSet& first, const TTableSet& second, TTableSet& merged);
  // True when the condition compares columns of different tables.
  bool LinksSourceTables(TExpToken* token);
  void AddWhereExpression(std::unique_ptr<TExpToken> condition);
  void AddScanExpression(std::unique_ptr<TExpToken> condition);
  // Comparisons between two tables' columns become inner joins, other mixed conditions scan
  // expressions; a WHERE clause that turns entirely into joins is dropped.
  void ExtractWhereJoins();
  bool ExtractNextWhereJoin(std::unique_ptr<TExpToken>& holder);
  bool ExtractOperands(std::unique_ptr<TExpToken>& holder);
  TOptimizeLevel GetNextJoinOptimizeLevel(TJoin& join, TExpToken& token);
  bool ReduceNextJoinExpression(TJoin& join, std::unique_ptr<TExpToken>& holder, bool hasUpper, bool inOr);
  void ReduceJoins();

  // ---- Join ordering (join_ordering.cpp) ----
  void OptimizeJoins();
  TOptimizeLevel RateJoins();
  TSourceTable* SmallestDriverCandidate();
  // True when `to` is `from` or lies above it on its join path.
  bool ReachesTable(const TSourceTable& from, const TSourceTable& to) const;
  bool SmallerDriverTableExists();
  TSourceTable* MakeSmallestTableDriver();
  void RestoreDriverTable(TSourceTable& table);
  bool JoinOrderIsValid();
  std::string DescribeJoins() const;

  // ---- INSERT, UPDATE and DELETE (change_execution.cpp) ----
  void InsertValues();
  void InsertSelect();
  void UpdateRows();
  void DeleteRows();
  // The walk shared by UPDATE and DELETE.
  void ChangeRows(bool deleting);
  void WriteScanPlan();
  // The statement's joined rows through the driver table, forwards or from the end; a scan
  // expression that refers to no column is tested once at the start.
  bool FieldFreeScanExpressionsHold();
  bool FirstSourceRecord();
  // (distinct_key_reads.cpp) Whether a DISTINCT of plain columns of the driver alone may read only the
  // first record of each value of the leading key fields of an index (`indexPos`, `fieldCount` of
  // them) in place of every record; `keyBytesAreRows` tells whether two different key values always
  // make two different rows (not so for Booleans, whose row value is 0 or 1 whatever a record held).
  bool DistinctKeyReadsApply(TSourceTable& driver, uint8_t& indexPos, size_t& fieldCount,
                             bool& keyBytesAreRows);
  // Lists those records as the driver's keyed records when it does and the index has few enough
  // values; else the driver reads every record as before. True when every row is then new: the rows
  // come from the keys of one consistent walk of the index (its entries give the records back) and
  // differ as their key values do.
  bool ReadFirstRecordsOfDistinctKeys(TSourceTable& driver);
  bool NextSourceRecord();
  bool LastSourceRecord();
  bool PriorSourceRecord();
  bool RefreshSourceRecord();
  void SuppressChangeDetection(bool suppress);
  // Evaluates value i and writes it into the target's record buffer.
  void WriteColumnValue(size_t index, TExpToken& value, bool updating);
  // Result-set generation of a SELECT: WHERE passes, join ordering, rows, merges. False on an abort.
  bool GenerateSelectResult(TDataCursor*& resultSet);
  // Whether a DISTINCT row (given its hash here) is not in the result yet: told in memory by `rows`
  // while it keeps within its budget, then (the set dropped) through the result's "Distinct" index.
  // `bytes` get the row's hash bytes.
  bool IsNewDistinctRow(uint8_t* row, uint8_t* found, std::optional<TRowHashSet>& rows,
                        std::vector<uint8_t>& bytes);
  // The same through the result's "Distinct" index alone, once the set is dropped.
  bool IsNewDistinctRowInIndex(uint8_t* row, uint8_t* found);
  // Drops a DISTINCT's in-memory set past its budget: the "Distinct" index of the result, which holds
  // every row written so far once their gathered entries are in, takes over.
  void DropDistinctRowSet(std::optional<TRowHashSet>& rows);
  [[noreturn]] void NotYetSupported() const;

  // ---- Target and result tables (result_table_setup.cpp) ----
  // Opens the directory of FResultTableName (an empty name: the session's private folder with a free
  // temporary table name) and makes the result cursor, not opened. A remote session names databases,
  // never folders; the table part must be a plain name.
  void SetupResultTable();
  // Frees the result cursor, then gives the directory back to the session.
  void ReleaseResultTable();
  // Whether a source table of the statement is that table of that directory (result_table_creation.cpp).
  bool IsSourceTable(const TDataDirectory& directory, const std::string& tableName) const;
  // Builds the definitions of the canned result and creates it, left open.
  void CreateResultTable();
  // Opens the canned result of a SELECT for a new execution: the table of the previous execution,
  // emptied, when it has the same definitions; otherwise a new one in the private folder.
  void OpenCannedResultTable();
  // Whether the canned result of the previous execution is still open and has exactly these
  // definitions (FResultTableSignature); emptied and set back to its first state when so.
  bool ReuseCannedResultTable(const std::string& signature, size_t fieldCount);
  // The encoded definitions and creation options of a canned result (result_table_creation.cpp).
  std::string ResultTableSignature(const std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                                   const std::array<TIndexDefinition, kMaxIndexDefinitions>& indexes) const;

  // ---- Result-set generation (result_generation.cpp) ----
  bool RowLimitReached(int32_t count) const;
  // Calls `onRow` on each source row that passes the scan conditions, until the end, the row limit
  // (checked against `count`, which `onRow` keeps) or an abort through the progress callback; false
  // when aborted (scanned_rows.h).
  template <class TOnRow> bool WalkScannedRows(TRowProgress& progress, const int32_t& count, TOnRow onRow);
  // Writes the result columns of the current candidate row into `row` of the result table.
  void FillResultRow(uint8_t* row);
  // Finds the select-list columns, and the aggregates' arguments, that name a source-table column
  // straight (FColumnCopies).
  void PlanColumnCopies();
  // The plan of result field `index` when it still holds for the field and `token`, else nullptr.
  struct TColumnCopy;
  const TColumnCopy* PlannedColumnCopy(size_t index, const TExpToken* token);
  // The source column's definition when result `column` has its stored form, so that its bytes
  // written with PutField are the ones the evaluator would give; else nullptr.
  const TFieldDefinition* SourceColumnInStoredForm(const TExpToken& token, TSourceTable& table,
                                                   uint16_t column);
  // Writes a plain source column's field into `row` as it stands in the table's current record,
  // when the result column has the source column's stored form; false leaves it to the evaluator.
  // The definitions are the ones `copy` took the first time, looked up again only when the
  // source's definition is no longer the one seen then.
  bool CopyPlannedColumn(TColumnCopy& copy, uint8_t* row);
  // Deletes rows from the end of the result's order until at most TOP rows remain.
  void DropRowsBeyondTop();
  // Maps the result cursor onto the select-list columns, leaving the hidden system columns out.
  void HideSystemColumns();

  // ---- IN sub-selects and set operations (sub_select.cpp, set_operations.cpp) ----
  // The filter form of an IN sub-select token: the result column = the left value in the column's
  // type, re-evaluated from the outer row when the filter is reset. The tree is the caller's.
  std::unique_ptr<TExpToken> BuildSubSelectFilterTokens(TExpToken& token);
  // Column counts and types of the merged queries against this one's (at preparation).
  void CheckMergeColumns();
  // The hidden marker column of a result whose first merge of that kind is INTERSECT [ALL].
  bool NeedsIntersectMark() const;
  // Merges the results of the merge queries into this query's result table, in list order; then
  // TOP cuts the merged result.
  void MergeResults();
  // Merges one query's rows (`row` and `found` are buffers of this result's record size).
  void MergeQueryResult(TDataQuery& merged, uint8_t* row, uint8_t* found);
  // Deletes the rows of this result whose hash an earlier row has, keeping each hash in `rows`;
  // false (nothing deleted) when the set ran out of budget.
  bool DropOwnDuplicatesInMemory(TRowHashSet& rows);
  // The visible columns of a merged query's result and of this one, by position, looked up once per
  // merge. SameBytes: both tables lay their records out alike (same fields, no hidden, BLOB or BCD
  // column), so a row's field bytes copy over unchanged and keep their hash.
  struct TMergedColumns {
    std::vector<const TFieldDefinition*> From, To;
    bool SameBytes = false;
  };
  TMergedColumns MergedColumnsOf(TDataQuery& merged);
  // Copies the visible columns of `source`'s record into `row` of this result, converting types.
  void CopyMergedRow(const TMergedColumns& columns, TDataQuery& merged, uint8_t* sourceRecord, uint8_t* row);
  // Deletes the rows an INTERSECT left unmarked; clears the marks of the others when `clearMarks`.
  void FinishIntersect(bool clearMarks);
  void AddMergeIndex(TMergeType mergeType);
  void DropMergeIndex();

  // ---- Aggregates, GROUP BY and HAVING (aggregate_results.cpp) ----
  // Each aggregate inside a select-list expression becomes a reference (by result number) to the
  // hidden result column that the parser made for it.
  void ReplaceAggregateTokens(TExpToken& token);
  void CheckGroupByFields();
  // First pass: columns inside aggregates bind to source tables; second pass: to result columns.
  void VerifyHavingExpression(bool secondPass);
  // Each aggregate of the HAVING tree becomes a reference to the result column that holds it.
  void ReplaceHavingAggregates(TExpToken& token);
  bool EvaluateHaving(uint8_t* row);
  // Evaluates a tree whose column references are result columns (by number) of `row` of `result`.
  void EvaluateResultTokens(TDataCursor& result, uint8_t* row, TExpToken& token);
  // Writes the aggregate columns of the current candidate row in accumulator form.
  void FillAggregateColumns(uint8_t* row);
  // Writes aggregate `index`'s value when its argument is a plain source column in the column's
  // stored form (the bytes the evaluated value gives); false leaves it to the evaluator.
  bool CopyAggregateArgument(size_t index, const TExpToken& argument, uint8_t* row);
  // Folds a candidate row into its group's stored row.
  void AccumulateGroupRow(uint8_t* newRow, uint8_t* stored);
  // Folds one non-null value, in the column's stored form, into aggregate `field` of `stored`.
  void FoldAggregateValue(const TResultField& field, const TFieldDefinition& definition,
                          const uint8_t* incoming, uint8_t* stored);
  // Counts one more value into an average's or deviation's hidden count column.
  void CountAggregateValue(const TResultField& field, uint8_t* stored);
  // An aggregate of a single-row result folded from its source column as it lies in the record.
  struct TDirectFold {
    const TResultField* Field = nullptr;
    const TFieldDefinition* Target = nullptr;
    const TFieldDefinition* Source = nullptr; // nullptr: COUNT(*)
    TSourceTable* Table = nullptr;
  };
  // The folds of a single-row result when every aggregate takes a plain source column (or counts
  // rows) and no other column is computed per row; false leaves the rows to FillResultRow and
  // AccumulateGroupRow.
  bool PlanDirectFolds(std::vector<TDirectFold>& folds);
  // Folds the current candidate row into `stored` through the planned folds.
  void FoldSourceRow(const std::vector<TDirectFold>& folds, uint8_t* stored);
  // Finishes averages and standard deviations and turns a null COUNT into 0.
  void FinishAggregateRow(uint8_t* row);
  // Computes the expressions over aggregates of a finished row.
  void PutAggregateExpressionResultFields(uint8_t* row);
  // Adds a LIST value of `newRow` (then freed there) to the list in `stored`.
  void AppendListValue(const TResultField& field, uint8_t* newRow, uint8_t* stored);
  // Turns every RUNSUM column into the running total over the rows in the result's order.
  void AddRunningSums();
  // False when the user aborted.
  bool GenerateAggregateResult(TSourceTable& driver, TRowProgress& progress);
  // Whether the groups of this result can be built in memory: no column that needs BLOB buffers.
  bool CanGroupInMemory() const;
  // Appends the groups built in memory to the result table as they stand, in the order they began.
  void WriteMemoryGroups(TResultRowSet& groups);
  // Finishes every group: averages, deviations, expressions over aggregates, and HAVING, either in
  // memory before each is written (`groups`) or in the result table.
  void FinishGroups(TResultRowSet* groups);

  // ---- Definition and maintenance statements (definition_preparation.cpp, definition_execution.cpp,
  // maintenance_execution.cpp) ----
  // Places the target table of a definition or maintenance statement and builds the field and index
  // definitions of CREATE TABLE, CREATE INDEX and ALTER TABLE; nothing for other statement kinds.
  void PrepareDefinition();
  void PrepareCreateTable();
  void PrepareCreateIndex();
  void PrepareAlterTable();
  // The field number of an index column among the built field definitions (without case, in position
  // order; RecordID and RecordHash the hidden ones); the verifier's expected-column error otherwise.
  uint16_t ResolveKeyColumn(const TCreateIndexField& column);
  std::unique_ptr<TIndexDefinition> BuildIndexDefinition(const TCreateIndex& index);
  std::unique_ptr<TIndexDefinition> BuildTextIndexDefinition(const TCreateIndex& index);
  // The built field definition at a position whose name equals `name` without case; 0 when none.
  uint16_t FindBuiltField(const std::string& name) const;
  void ExecuteDefinition();
  void ExecuteCreateTable();
  void ExecuteAlterTable();
  void ExecuteCreateIndex();
  void ExecuteDropIndex();
  void ExecuteEmptyTable();
  void ExecuteOptimizeTable();
  void ExecuteVerifyTable(bool verifyOnly);
  void ExecuteDropTable();
  void ExecuteRenameTable();
  void ExecuteUpgradeTable();
  // EXPORT TABLE and IMPORT TABLE (text_file_execution.cpp).
  void ExecuteTextFileTransfer();
  // The file an EXPORT or IMPORT names: as given for a local caller; for a server session a plain name
  // inside the target's database folder that is no link, with the maintain right on that database.
  std::string TextTransferFileName();
  // True when IF EXISTS was given and the target table is not in its database: the statement does
  // nothing.
  bool SkipMissingTarget() const;
  // The target cursor set up for a table operation: not temporary, not a result set, exclusive as
  // asked, closed.
  TDataCursor& TargetCursor(bool exclusive);

  // ---- Live results and index shortcuts (live_results.cpp, index_shortcuts.cpp) ----
  // Whether the SELECT may answer with its driver table's own cursor: asked for, one table, plain
  // columns only, no DISTINCT, grouping, TOP, INTO or nested queries, and any ORDER BY served by an
  // existing index.
  bool CanUseLiveResult() const;
  // Makes the driver's cursor the result: WHERE verified, fields mapped onto the result columns, the
  // ORDER BY index current.
  void PrepareLiveResult();
  // Whether a source table of this query is the given table (of another query of the statement).
  bool ReadsTable(const TSourceTable& target) const;
  void SetLiveFieldMapping();
  // The type, size and decimals of a column computed from an expression, as a result column.
  static TFieldDefinition ExpressionColumnDefinition(const TResultField& field);
  // Places the WHERE conditions as filters of the live cursor and writes its plan section.
  bool ExecuteLiveResult(TDataCursor*& resultSet);
  // Finds an index of the driver table whose leading keys give the ORDER BY order.
  void CheckOrderByIndex();
  // A lone COUNT(*), or a lone MIN or MAX of a column that leads an index of the only table.
  bool IsSimpleFunctionResult();
  // MIN or MAX from one end of the index, COUNT(*) from the filtered count.
  void GenerateSimpleFunctionResult(TSourceTable& driver);
  // Reads the driver's index from one end until a row whose aggregated column is not null.
  bool ReadIndexEnd(TSourceTable& driver, bool fromEnd, TExpToken& argument);
  // The "Result Set Generation" plan section of a canned result (after its table is created).
  void WriteResultSetPlan();
  void WriteOrderIndexPlanLine();
  // "Join Execution": whether join ordering weighs costs.
  void WriteJoinExecutionPlan();
  // SELECT @@IDENTITY: one row holding the session's last auto-increment value.
  bool GenerateIdentityResult(TDataCursor*& resultSet);
  // Creates the open result table from its definitions, marked as a result set.
  void CreateResultTableFiles(std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                              std::array<TIndexDefinition, kMaxIndexDefinitions>& indexes);

public:
  // Copies the result of the last SELECT (the live cursor or the canned table) into a new table of
  // the named database (empty: the statement's), with its indexes and rows.
  void SaveResultToTable(const std::string& newDataDirectoryName, const std::string& newTableName,
                         bool sendProgress);
  // Append to the owned lists of sub-queries and merged queries.
  void AddSubQuery(std::unique_ptr<TDataQuery> newSubQuery) { FSubQueries.push_back(std::move(newSubQuery)); }
  void AddMergeQuery(std::unique_ptr<TDataQuery> newMergeQuery) {
    FMergeQueries.push_back(std::move(newMergeQuery));
  }

private:
  TQueryStatement& FQueryStatement;
  TDataQuery* FParentQuery = nullptr;
  std::vector<std::unique_ptr<TDataQuery>> FSubQueries;
  std::vector<std::unique_ptr<TDataQuery>> FMergeQueries;
  bool FIsOpen = false;
  // The parameters' type, size and null flag when the conditions were last verified unchanged by value.
  struct TParameterShape {
    uint8_t TokenType, DataType, SubType, DataDecimals;
    int32_t DataSize;
    bool IsNull;
    bool operator==(const TParameterShape&) const = default;
  };
  std::vector<TParameterShape> FVerifiedParameterShapes;
  bool FConditionsVerifiedForShapes = false;
  int64_t FConditionVerifications = 0;
  int64_t FColumnCopyResolutions = 0;
  uint8_t FQueryType = 0;
  bool FUsingParentheses = false;
  double FExecutionTime = 0;
  bool FWantLiveResult = false;
  int32_t FRowsAffected = 0;
  int32_t FMaxNumOfRows = -1;
  bool FGroupedResult = false;
  bool FLiveResult = false, FInPlaceResult = false;
  TSubSelectType FSubSelectType = stNone;
  TMergeType FMergeType = mtNone;
  TDataDirectory* FResultDataDirectory = nullptr;
  TDataCursor* FResultTable = nullptr;
  // What SetupResultTable holds: the directory's use (given back to the session) and the cursor, which
  // goes first.
  std::unique_ptr<TDataDirectory, TDirectoryRelease> FResultDirectoryUse;
  std::unique_ptr<TDataCursor> FResultCursor;
  // The definitions the open canned result was created with, encoded, and how many fields they hold;
  // empty when none is open.
  std::string FResultTableSignature;
  size_t FResultTableFieldCount = 0;
  // Set while a canned result is being opened for an execution, so that creation may reuse it.
  bool FReuseCannedResult = false;
  std::vector<std::unique_ptr<TSourceTable>> FSourceTables;
  std::vector<std::unique_ptr<TSourceTable>> FExtraTables;
  std::vector<TSourceTable*> FLastSmallestTable;
  std::vector<std::unique_ptr<TJoinExpression>> FJoinExpressions;
  std::vector<std::unique_ptr<TResultField>> FResultFields;
  std::vector<TResultField*> FHiddenResultFields;
  // Hidden fields wait here until preparation appends them to FResultFields.
  std::vector<std::unique_ptr<TResultField>> FPendingHiddenFields;
  std::vector<std::unique_ptr<TUpdateField>> FUpdateFields;
  std::vector<std::unique_ptr<TUpdateValue>> FUpdateValues;
  std::vector<std::unique_ptr<TCreateField>> FCreateFields;
  std::vector<std::unique_ptr<TCreateIndex>> FCreateIndexes;
  std::unique_ptr<TCreateIndex> FCreateTextIndex;
  std::vector<std::unique_ptr<TOrderByField>> FOrderByFields;
  std::vector<std::unique_ptr<TGroupByField>> FGroupByFields;
  std::unique_ptr<std::vector<std::string>> FTransactionTables;
  bool FSelectAllColumns = false;
  std::string FStatementText;
  // WHERE filters placed on source-table cursors by the running execution (dropped by ResetFilters).
  std::vector<std::pair<TSourceTable*, int32_t>> FWhereFilters;
  // A single table's WHERE filter of one comparison with a field-free side, placed without a plan or
  // costs, stays on its cursor after the run (ResetFilters leaves it): the next run of the prepared
  // statement writes the new value into its constant and builds its set again, where the value keeps
  // the tree's form, instead of copying, rating, adding and dropping a whole filter each time.
  struct TKeptWhereFilter {
    const TExpToken* Condition = nullptr;
    TSourceTable* Table = nullptr;
    TDataCursor* Cursor = nullptr;
    int32_t Handle = 0;
    uint64_t Serial = 0;
    TOptimizeLevel Level = olNone;
    bool Used = false;  // taken up by the running execution
    bool Keyed = false; // the whole WHERE, answered exactly by an index
    // A LIKE condition: its field-free arguments as they were when its tree was built. The tree holds
    // their folded form, so the filter serves again only while they evaluate the same.
    bool Like = false;
    std::string LikeArguments;
    // What the filter's set was built against; while it holds and the filter is still active, the next
    // run finds the set ready (only a condition whose tree did not change keeps it).
    TFilterSetStamp SetStamp;
  };
  std::vector<TKeptWhereFilter> FKeptWhereFilters;
  // Whether the running WHERE pass may answer a keyed kept filter by reading its records for the
  // driver (a plain SELECT of one table read in physical order, or an UPDATE or DELETE of one table
  // in physical order, which stands its cursor on each of them).
  bool FKeyedReadsAllowed = false;
  // Work token of RefreshComparisonConstant and LikeArgumentValues.
  std::unique_ptr<TExpToken> FRefreshConverted;
  // A kept LIKE's arguments as this run evaluates them (kept for its buffer).
  std::string FLikeArguments;
  // The levels the running execution's first WHERE pass gave its conditions (cleared by ResetFilters).
  std::vector<std::pair<const TExpToken*, TOptimizeLevel>> FWhereRatings;
  // The row a plain (non-aggregate) generation builds and the row its DISTINCT look-up finds.
  std::vector<uint8_t> FGeneratedRow;
  std::vector<uint8_t> FFoundRow;
  // A plain generation's first rows, held back until one more comes.
  std::vector<std::vector<uint8_t>> FHeldRows;
  // A plain generation's gathered rows waiting for their hashes, worked out a few at a time.
  std::vector<std::vector<uint8_t>> FQueuedRows;
  // The 513-byte buffer values are converted in.
  std::array<uint8_t, 513> FValueBuffer{};
  // One entry per result field: the source table of a select-list column that is a bare column
  // reference, whose bytes FillResultRow copies without the expression evaluator. Table nullptr:
  // evaluated. Field and Token tell whether the entry still describes the field.
  struct TColumnCopy {
    const TResultField* Field = nullptr;
    const TExpToken* Token = nullptr;
    TSourceTable* Table = nullptr;
    // For FillResultRow: whether the column was matched with its result column yet, and then
    // whether its bytes go over straight. Source and Target are copies of the two definitions as
    // they were matched (the result's definitions stay while the kept result stands: the plan is
    // dropped with it); SourceSeen is the source file's own definition then, compared on each row
    // unless the cursor and its data file's definitions stamp (SourceStamp) are still the ones seen.
    bool Resolved = false;
    bool Straight = false;
    const TFieldDefinition* SourceSeen = nullptr;
    const TDataCursor* SourceCursor = nullptr;
    uint64_t SourceStamp = 0;
    TFieldDefinition Source;
    TFieldDefinition Target;
  };
  std::vector<TColumnCopy> FColumnCopies;
  bool FColumnCopiesPlanned = false;
  size_t FResultRowSetBudget = TResultRowSet::kDefaultMemoryBudget;
  size_t FOrderedResultBudget = kDefaultOrderedResultBudget;
  // The DISTINCT row set of the last generation, emptied and filled again by the next one: a run of a
  // prepared statement then neither grows it again nor touches new memory. Within the budget above.
  std::optional<TRowHashSet> FDistinctRowSet;
  // What the last generation of the canned result left, for the query that merges it: whether its
  // live records lie in the data file in the order of its primary index (Forward), in the opposite
  // order (Backward) or neither, and whether each carries the hash of its field bytes.
  enum class TPhysicalOrder { None, Forward, Backward };
  TPhysicalOrder FCannedRowsOrder = TPhysicalOrder::None;
  bool FCannedRowsHashed = false;
  // Numbers source tables in FROM-list order (joined tables included).
  uint16_t FOutputOrderCounter = 0;
  int32_t FOrderLine = 0, FOrderColumn = 0;
};

// The text of a statement with every ENCRYPTED WITH password replaced by '*****': what plans, logs
// and the SQL trigger hook get.
std::string MaskStatementPasswords(std::string_view text);

// A plan entry's text broken into lines of at most 80 characters (CR LF between them) after a blank,
// comma or hyphen outside quotes; a stretch without such a character stays whole.
std::string WrapPlanText(std::string_view text);

// The lines a statement's plan starts with (before masking and wrapping): its rule, title, rule, a blank
// line, the statement's text and a blank line.
std::vector<std::string> StatementPlanHeader(const std::string& sqlText);

} // namespace qorvan
