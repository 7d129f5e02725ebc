/*
 * Turns each benchmark statement into a batch that runs on either engine and reduces what it read
 * or changed to a checksum the engines can be compared by. Load creates and fills the tables,
 * copies the issues and items aside, and ends in Attach, which prepares the statements and lookup
 * keys that RunBatch needs. RunBatch sends saves to SaveIssues, queries to PerKey or Repeated, and
 * runs whole-table changes in one transaction of their own. Deleting the movements sets
 * FMovementsDeleted, which tells RestoreMovements to refill both tables from the copies;
 * StateChecksum then sums up the full tables.
 */
#include "bench/sql_workload.h"

#include "bench/sql_bench_data.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace qorvan::bench {
namespace {

constexpr TParamSpec kInteger{TParamType::Integer, 0};
constexpr TParamSpec kFloat{TParamType::Float, 0};
constexpr TParamSpec kDate{TParamType::Date, 0};
constexpr TParamSpec kBoolean{TParamType::Boolean, 0};
TParamSpec TextOf(int maxLength) {
  return {TParamType::Text, maxLength};
}

// The values index FStatements here and kStatements for the names, so their order has to match
// that table; a new statement also needs its case in Executions and RunBatch unless the defaults
// fit it.
enum EStatement {
  kSaveDurable,
  kSaveFast,
  kKeyLookup,
  kBarCodeLookup,
  kIssueItems,
  kPrefixLike,
  kInfixLike,
  kIssuedPerMaterial,
  kStockPerGroup,
  kPeriodReport,
  kCountMinMax,
  kDistinct,
  kUnion,
  kFullUpdate,
  kDeleteMovements,
};

// The period of the report: a tenth of the dates.
constexpr int32_t kPeriodFirst = kFirstDay + 1000;
// The last day belongs to the period, since the report compares with <=; hence the - 1. The period
// runs from 736600 to 736964, which is 365 days.
constexpr int32_t kPeriodLast = kPeriodFirst + kDateSpan / 10 - 1;
// Issues saved by the benchmark fall after every loaded date, outside the report's period.
constexpr int32_t kSavedIssueDay = kFirstDay + kDateSpan + 10;

// The order is that of the columns in kInsertMaterial. An excluded row gives nine values and any
// other eight, so the caller must pick the insert with the matching number of placeholders; the
// shorter one leaves T04_Exclusao NULL.
std::vector<TParamValue> MaterialValues(const TMaterialRow& row) {
  std::vector<TParamValue> values{
      TParamValue::OfText(row.Name),        TParamValue::OfText(row.Unit),
      TParamValue::Of(row.RegistrationDay), TParamValue::OfReal(row.Balance),
      TParamValue::OfReal(row.Cost),        TParamValue::OfText(row.BarCode),
      TParamValue::Of(row.Group),           TParamValue::Of(row.Deactivated ? 1 : 0)};
  if (row.Excluded)
    values.push_back(TParamValue::Of(row.ExclusionDay));
  return values;
}

// As with materials, the exclusion date comes last and only when set: eight values for an excluded
// issue, seven otherwise.
std::vector<TParamValue> IssueValues(const TIssueRow& row) {
  std::vector<TParamValue> values{TParamValue::Of(row.CostCentre),    TParamValue::Of(row.Employee),
                                  TParamValue::Of(row.Day),           TParamValue::Of(row.RequestDay),
                                  TParamValue::OfText(row.Invoice),   TParamValue::OfText(row.Note),
                                  TParamValue::Of(row.Issued ? 1 : 0)};
  if (row.Excluded)
    values.push_back(TParamValue::Of(row.ExclusionDay));
  return values;
}

// The issue number is passed in rather than taken from item.Issue, because a saved issue gets its
// number from the engine. The sequence is not sent at all: the engine assigns it. The two zeros
// fill the kit columns.
std::vector<TParamValue> ItemValues(const TItemRow& item, int64_t issue) {
  return {TParamValue::Of(issue),
          TParamValue::Of(item.Material),
          TParamValue::OfReal(item.Quantity),
          TParamValue::OfReal(item.Value),
          TParamValue::OfReal(item.Total),
          TParamValue::Of(0),
          TParamValue::Of(0)};
}

const std::vector<TParamSpec> kMaterialSpecs{TextOf(40), TextOf(5), kDate,    kFloat, kFloat,
                                             TextOf(13), kInteger,  kBoolean, kDate};
const std::vector<TParamSpec> kIssueSpecs{kInteger,   kInteger,   kDate,    kDate,
                                          TextOf(40), TextOf(40), kBoolean, kDate};
const std::vector<TParamSpec> kItemSpecs{kInteger, kInteger, kFloat, kFloat, kFloat, kInteger, kInteger};

// Drops the exclusion date's type for the inserts that omit that column. The list must not be
// empty.
std::vector<TParamSpec> WithoutLast(const std::vector<TParamSpec>& specs) {
  return {specs.begin(), specs.end() - 1};
}

// The column list is left open on purpose: the caller closes it with ") VALUES", or first adds the
// exclusion column.
constexpr const char* kInsertMaterial =
    "INSERT INTO T04_MATE (T04_NomeMaterial, T04_Unidade, T04_DataCadastro, T04_EstqAtual, T04_Custo, "
    "T04_CodBarra, T04_NumGrupo, T04_Desativado";
constexpr const char* kInsertIssue =
    "INSERT INTO T19_SAI1 (T19_NumCC, T19_NumFunc, T19_Data, T19_DataRequis, T19_NF, T19_Obs1, T19_Saida";
constexpr const char* kInsertItem =
    "INSERT INTO T20_SAI2 (T20_NumSaida, T20_NumMaterial, T20_Qtd, T20_Valor, "
    "T20_Total, T20_NumKit, T20_QtdKit) VALUES (?, ?, ?, ?, ?, ?, ?)";

} // namespace

TSqlWorkload::TSqlWorkload(TSqlEngine& engine, TDialect dialect, const TWorkloadSizes& sizes)
    : FEngine(engine), FDialect(dialect), FSizes(sizes), FStatements(kStatementCount) {
}

TSqlWorkload::~TSqlWorkload() = default;

void TSqlWorkload::CreateSchema() {
  const bool q = FDialect == TDialect::Qorvan;
  // QORVAN's auto-increment keys are SQLite's INTEGER PRIMARY KEY; dates and Booleans are integers
  // there (day numbers, 0 and 1).
  const std::string autoKey = Sql("AUTOINC", "INTEGER PRIMARY KEY", "SERIAL PRIMARY KEY");
  const std::string plainKey = q ? "INTEGER" : "INTEGER PRIMARY KEY";
  const std::string date = q ? "DATE" : "INTEGER", boolean = q ? "BOOLEAN" : "INTEGER";
  // QORVAN takes the primary key as a clause at the end of the table, the other dialects as part
  // of the column's type, so for them this adds nothing.
  const auto primary = [q](const char* column) {
    return q ? std::string(", PRIMARY KEY (") + column + ")" : "";
  };
  const auto materials = [&](const char* table, const std::string& key) {
    return std::string("CREATE TABLE ") + table + " (T04_NumMaterial " + key +
           ", T04_NomeMaterial VARCHAR(40), T04_Unidade VARCHAR(5), T04_DataCadastro " + date +
           ", T04_EstqAtual FLOAT, T04_Custo FLOAT, T04_Exclusao " + date +
           ", T04_CodBarra VARCHAR(13), T04_NumGrupo INTEGER, T04_Desativado " + boolean +
           primary("T04_NumMaterial") + ")";
  };
  const auto issues = [&](const char* table, const std::string& key) {
    return std::string("CREATE TABLE ") + table + " (T19_NumSaida " + key +
           ", T19_NumCC INTEGER, T19_NumFunc INTEGER, T19_Data " + date + ", T19_DataRequis " + date +
           ", T19_NF VARCHAR(40), T19_Obs1 VARCHAR(40), T19_Saida " + boolean + ", T19_Exclusao " + date +
           primary("T19_NumSaida") + ")";
  };
  const auto items = [&](const char* table, const std::string& key) {
    return std::string("CREATE TABLE ") + table + " (T20_SEQUENCIAL " + key +
           ", T20_NumSaida INTEGER, T20_NumMaterial INTEGER, T20_Qtd FLOAT, T20_Valor FLOAT, T20_Total "
           "FLOAT, "
           "T20_NumKit INTEGER, T20_QtdKit INTEGER" +
           primary("T20_SEQUENCIAL") + ")";
  };
  FEngine.Run(materials("T04_MATE", autoKey));
  FEngine.Run(issues("T19_SAI1", autoKey));
  FEngine.Run(items("T20_SAI2", autoKey));
  // The copies come from the same builders as the originals, so their columns stand in the same
  // order and SELECT * can move rows both ways. Their keys are plain, so each row keeps the number
  // it had.
  FEngine.Run(issues("T19_KEEP", plainKey));
  FEngine.Run(items("T20_KEEP", plainKey));
  const char* indexes[][3] = {{"I04_NOMEMATERIAL", "T04_MATE", "T04_NomeMaterial"},
                              {"I04_CODBARRA", "T04_MATE", "T04_CodBarra"},
                              {"I04_NUMGRUPO", "T04_MATE", "T04_NumGrupo"},
                              {"I19_NUMCC", "T19_SAI1", "T19_NumCC"},
                              {"I19_NUMFUNC", "T19_SAI1", "T19_NumFunc"},
                              {"I19_DATA", "T19_SAI1", "T19_Data"},
                              {"I20_NUMSAIDA", "T20_SAI2", "T20_NumSaida"},
                              {"I20_NUMMATERIAL", "T20_SAI2", "T20_NumMaterial"}};
  // The indexes exist before the first row is loaded, so the load includes their upkeep. The
  // copies get none.
  for (const auto& index : indexes)
    FEngine.Run(std::string("CREATE INDEX ") + index[0] + " ON " + index[1] + " (" + index[2] + ")");
}

void TSqlWorkload::Load() {
  CreateSchema();
  PrepareInserts();
  const int insertExcludedIssue = FEngine.Prepare(
      std::string(kInsertIssue) + ", T19_Exclusao) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", kIssueSpecs);
  const int insertMaterial = FEngine.Prepare(
      std::string(kInsertMaterial) + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?)", WithoutLast(kMaterialSpecs));
  const int insertExcludedMaterial = FEngine.Prepare(
      std::string(kInsertMaterial) + ", T04_Exclusao) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", kMaterialSpecs);
  FEngine.Begin(true);
  try {
    for (int32_t number = 1; number <= FSizes.Materials; ++number) {
      const TMaterialRow row = MakeMaterial(number);
      FEngine.Execute(row.Excluded ? insertExcludedMaterial : insertMaterial, MaterialValues(row), nullptr);
    }
    for (int32_t number = 1; number <= FSizes.Issues; ++number) {
      const TIssueRow row = MakeIssue(number, FSizes.Materials);
      // The new issue's number is not read back: rows go into empty tables in the order 1, 2, 3,
      // so the key the engine assigns is taken to equal `number`, which the items then refer to.
      // Loading in another order would break that link.
      FEngine.Execute(row.Excluded ? insertExcludedIssue : FInsertIssue, IssueValues(row), nullptr);
      for (const TItemRow& item : row.Items)
        FEngine.Execute(FInsertItem, ItemValues(item, number), nullptr);
    }
    FEngine.Commit();
  } catch (...) {
    FEngine.Rollback();
    throw;
  }
  // Taken after the load is committed and before any batch runs, so the copies hold the loaded
  // movements alone and a restore drops the issues saved since.
  FEngine.Begin(true);
  FEngine.Run("INSERT INTO T19_KEEP SELECT * FROM T19_SAI1");
  FEngine.Run("INSERT INTO T20_KEEP SELECT * FROM T20_SAI2");
  FEngine.Commit();
  Attach();
}

void TSqlWorkload::PrepareInserts() {
  FInsertIssue =
      FEngine.Prepare(std::string(kInsertIssue) + ") VALUES (?, ?, ?, ?, ?, ?, ?)", WithoutLast(kIssueSpecs));
  FInsertItem = FEngine.Prepare(kInsertItem, kItemSpecs);
}

// A negative FInsertIssue means that Load has not prepared the inserts, so tables that already
// exist can be used without loading. Call it once per workload: handles and keys are appended, and
// a second call would double them.
void TSqlWorkload::Attach() {
  if (FInsertIssue < 0)
    PrepareInserts();
  PrepareStatements();
  const std::vector<int32_t> materials = SpreadKeys(FSizes.Materials, FSizes.Lookups);
  // Bar codes are computed again from the material number instead of being queried, so both
  // engines look up the same codes in the same order.
  for (int32_t number : materials) {
    FMaterialKeys.push_back(TParamValue::Of(number));
    FBarCodes.push_back(TParamValue::OfText(MakeMaterial(number).BarCode));
  }
  for (int32_t number : SpreadKeys(FSizes.Issues, FSizes.Lookups))
    FIssueKeys.push_back(TParamValue::Of(number));
}

void TSqlWorkload::PrepareStatements() {
  FLastIssue = FEngine.Prepare(Sql("SELECT LastAutoInc('T19_SAI1') AS qUltimoNumero FROM T19_SAI1 TOP 1",
                                   "SELECT last_insert_rowid()", "SELECT lastval()"),
                               {});
  // The subtraction is done by the engine in one statement, so no balance has to be read first. It
  // affects one row for each existing material.
  FTakeFromStock = FEngine.Prepare(
      "UPDATE T04_MATE SET T04_EstqAtual = T04_EstqAtual - ? WHERE T04_NumMaterial = ?", {kFloat, kInteger});
  struct TText {
    int Statement;
    std::string Text;
    std::vector<TParamSpec> Params;
  };
  const std::string issuedTrue = Sql("TRUE", "1");
  // The patterns become literals in the text, not parameters, so an engine already knows them when
  // it prepares the statement.
  const std::string prefix = kNamePrefixPattern, infix = kNameInfixPattern;
  // An entry adds one handle to its statement. kDeleteMovements has two, run in this order, items
  // before headers; the two saves have none, because they use the separately kept insert, number
  // and stock handles.
  const TText texts[] = {
      {kKeyLookup, "SELECT * FROM T04_MATE WHERE T04_NumMaterial = ?", {kInteger}},
      {kBarCodeLookup,
       "SELECT T04_NumMaterial, T04_NomeMaterial, T04_Unidade, T04_EstqAtual, T04_Custo FROM T04_MATE "
       "WHERE T04_CodBarra = ?",
       {TextOf(13)}},
      {kIssueItems, "SELECT * FROM T20_SAI2 WHERE T20_NumSaida = ?", {kInteger}},
      {kPrefixLike,
       "SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE WHERE T04_NomeMaterial LIKE '" + prefix + "'",
       {}},
      {kInfixLike,
       "SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE WHERE T04_NomeMaterial LIKE '" + infix + "'",
       {}},
      {kIssuedPerMaterial,
       "SELECT T20_NumMaterial, SUM(T20_Qtd) AS vSaldo FROM T19_SAI1, T20_SAI2 WHERE T19_NumSaida = "
       "T20_NumSaida "
       "AND T19_Saida = " +
           issuedTrue + " AND T19_Exclusao IS NULL GROUP BY T20_NumMaterial",
       {}},
      {kStockPerGroup,
       "SELECT T04_NumGrupo, COUNT(*) AS Materiais, SUM(T04_EstqAtual) AS Saldo, SUM(T04_Custo) AS Custo "
       "FROM T04_MATE WHERE T04_Exclusao IS NULL GROUP BY T04_NumGrupo",
       {}},
      {kPeriodReport,
       "SELECT T19_NumSaida, T19_Data, T19_NumCC, T20_SEQUENCIAL, T20_Qtd, T20_Total, T04_NomeMaterial, "
       "T04_Unidade FROM T19_SAI1 LEFT OUTER JOIN T20_SAI2 ON T20_NumSaida = T19_NumSaida "
       "LEFT OUTER JOIN T04_MATE ON T04_NumMaterial = T20_NumMaterial WHERE T19_Data >= ? AND T19_Data <= ? "
       "ORDER BY T19_Data, T19_NumSaida, T20_SEQUENCIAL",
       {kDate, kDate}},
      {kCountMinMax, "SELECT COUNT(*), MIN(T19_Data), MAX(T19_Data) FROM T19_SAI1", {}},
      {kDistinct, "SELECT DISTINCT T20_NumMaterial FROM T20_SAI2", {}},
      {kUnion,
       "SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = 7 UNION "
       "SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_Qtd = 9",
       {}},
      {kFullUpdate, "UPDATE T04_MATE SET T04_Custo = T04_Custo + 0.25", {}},
      {kDeleteMovements, "DELETE FROM T20_SAI2 WHERE T20_NumSaida <> 0", {}},
      {kDeleteMovements, "DELETE FROM T19_SAI1 WHERE T19_NumSaida <> 0", {}},
  };
  for (const TText& text : texts) {
    TPrepared& prepared = FStatements[text.Statement];
    try {
      prepared.Handles.push_back(FEngine.Prepare(text.Text, text.Params));
    } catch (const std::exception& error) {
      // Only the set operation may be missing from an engine; anything else is a fault to report.
      if (text.Statement != kUnion)
        throw;
      prepared.Available = false;
      prepared.Error = error.what();
    }
  }
}

// Small tables are scanned more often so that a batch reads a similar number of rows at each size.
// If ScanRows were 200,000 and ScanLeastRepeats 3, then 1,000 materials would give 200 repeats and
// 100,000 would give 3. The inner maximum prevents a division by zero.
int32_t TSqlWorkload::ScanRepeats() const {
  return std::max<int32_t>(FSizes.ScanLeastRepeats, FSizes.ScanRows / std::max<int32_t>(1, FSizes.Materials));
}

// The driver divides a batch's time by this number, so it must agree with what RunBatch does. A
// save counts as one execution with all its statements and its commit, and so do the two deletes
// together.
int32_t TSqlWorkload::Executions(int statement) const {
  switch (statement) {
  case kSaveDurable:
    return FSizes.DurableSaves;
  case kSaveFast:
    return FSizes.FastSaves;
  case kKeyLookup:
  case kBarCodeLookup:
  case kIssueItems:
    return FSizes.Lookups;
  case kFullUpdate:
  case kDeleteMovements:
    return 1;
  default:
    return ScanRepeats();
  }
}

uint64_t TSqlWorkload::SaveIssues(int32_t count, bool durable) {
  // The numbers each engine gives are checked relative to the first of the batch: after the movements
  // are deleted and put back, QORVAN's auto-increment goes on where it was and SQLite's starts after
  // the largest key again.
  TRowChecksum sum(true);
  int64_t first = 0;
  for (int32_t i = 0; i < count; ++i) {
    // FSaved runs on across batches, so later saves use other rows until the generator's numbers
    // repeat after 100,000. The number only selects the values; the key comes from the engine.
    TIssueRow row = MakeIssue(FSizes.Issues + 1 + (FSaved++ % 100'000), FSizes.Materials);
    row.Day = kSavedIssueDay;
    // FInsertIssue has seven placeholders, and IssueValues would give eight for an excluded row.
    // With 1,000 loaded issues the fortieth save is built from number 1040, a multiple of 40, and
    // would fail without this.
    row.Excluded = false;
    FEngine.Begin(durable);
    try {
      FEngine.Execute(FInsertIssue, IssueValues(row), nullptr);
      // The number must be read before the items go in: they get automatic keys too, and
      // last_insert_rowid() would then return an item's key.
      int64_t number = 0;
      FEngine.Execute(FLastIssue, {}, nullptr, &number);
      if (i == 0)
        first = number;
      // If one engine numbers the batch 1021, 1022 and the other 1001, 1002, both add 0, 1.
      sum.Add(static_cast<uint64_t>(number - first));
      for (const TItemRow& item : row.Items)
        FEngine.Execute(FInsertItem, ItemValues(item, number), nullptr);
      // Balances change in material order, so that saves running at once take their row locks in one
      // order and none waits for another in a ring.
      std::vector<TItemRow> byMaterial(std::begin(row.Items), std::end(row.Items));
      std::sort(byMaterial.begin(), byMaterial.end(),
                [](const TItemRow& a, const TItemRow& b) { return a.Material < b.Material; });
      for (const TItemRow& item : byMaterial)
        sum.Add(static_cast<uint64_t>(FEngine.Execute(
            FTakeFromStock, {TParamValue::OfReal(item.Quantity), TParamValue::Of(item.Material)}, nullptr)));
      FEngine.Commit();
      // Counted only after the commit: the header, the number query, five items and five stock
      // updates make 12 statements.
      FStatementsRun += 2 + 2 * static_cast<int64_t>(std::size(row.Items));
    } catch (...) {
      FEngine.Rollback();
      throw;
    }
  }
  return sum.Value();
}

// Runs the statement once per key and gathers all rows in one checksum. Callers pass `ordered` as
// false because the lookups have no ORDER BY, so engines may return a key's rows in different
// orders.
uint64_t TSqlWorkload::PerKey(int handle, const std::vector<TParamValue>& keys, bool ordered) {
  TRowChecksum rows(ordered);
  std::vector<TParamValue> params(1);
  for (const TParamValue& key : keys) {
    params[0] = key;
    FEngine.Execute(handle, params, &rows);
  }
  FStatementsRun += static_cast<int64_t>(keys.size());
  return rows.Value();
}

// The rows of all repeats go into the same checksum, so every repeat is read in full and counts in
// the comparison.
uint64_t TSqlWorkload::Repeated(int handle, const std::vector<TParamValue>& params, bool ordered) {
  TRowChecksum rows(ordered);
  for (int32_t i = ScanRepeats(); i > 0; --i)
    FEngine.Execute(handle, params, &rows);
  return rows.Value();
}

// Returns the checksum of one batch, comparable between engines only if both have run the same
// batches before it, since saves and updates change what later ones read.
uint64_t TSqlWorkload::RunBatch(int statement) {
  const TPrepared& prepared = FStatements[statement];
  if (!prepared.Available)
    throw std::logic_error(std::string(kStatements[statement].Name) + " is not available");
  if (statement == kUnion) {
    // An engine may prepare a set operation that it cannot run yet: the statement is then not available.
    try {
      return Repeated(prepared.Handles[0], {}, false);
    } catch (const std::exception& error) {
      // From here on the statement is refused. The 0 returned is no checksum, so the caller has to
      // ask Available again before comparing it.
      FStatements[statement].Available = false;
      FStatements[statement].Error = error.what();
      return 0;
    }
  }
  switch (statement) {
  case kSaveDurable:
    return SaveIssues(FSizes.DurableSaves, true);
  case kSaveFast:
    return SaveIssues(FSizes.FastSaves, false);
  case kKeyLookup:
    return PerKey(prepared.Handles[0], FMaterialKeys, false);
  case kBarCodeLookup:
    return PerKey(prepared.Handles[0], FBarCodes, false);
  case kIssueItems:
    return PerKey(prepared.Handles[0], FIssueKeys, false);
  case kPeriodReport:
    // Row order is part of the check here: the report sorts by date, issue and the item's unique
    // sequence, which leaves no ties between items.
    return Repeated(prepared.Handles[0], {TParamValue::Of(kPeriodFirst), TParamValue::Of(kPeriodLast)}, true);
  // The raised costs are not put back: each batch adds 0.25, so a warm-up and five runs add 1.50
  // in both engines. Quarters stay quarters, which keeps the sums exact.
  case kFullUpdate:
  case kDeleteMovements: {
    TRowChecksum sum(true);
    FEngine.Begin(true);
    try {
      for (int handle : prepared.Handles)
        sum.Add(static_cast<uint64_t>(FEngine.Execute(handle, {}, nullptr)));
      FEngine.Commit();
    } catch (...) {
      FEngine.Rollback();
      throw;
    }
    // Set only once the commit has succeeded, so a rolled-back delete does not lead to a restore
    // over rows that are still there.
    FMovementsDeleted = FMovementsDeleted || statement == kDeleteMovements;
    return sum.Value();
  }
  default:
    return Repeated(prepared.Handles[0], {}, false);
  }
}

// Does nothing unless the movements were deleted, since putting the copies back beside the
// existing rows would repeat their primary keys. Stock balances and costs keep their changes. The
// commit is not forced to disk, as this is untimed work.
void TSqlWorkload::RestoreMovements() {
  if (!FMovementsDeleted)
    return;
  FMovementsDeleted = false;
  FEngine.Begin(false);
  try {
    FEngine.Run("INSERT INTO T19_SAI1 SELECT * FROM T19_KEEP");
    FEngine.Run("INSERT INTO T20_SAI2 SELECT * FROM T20_KEEP");
    FEngine.Commit();
  } catch (...) {
    FEngine.Rollback();
    throw;
  }
}

uint64_t TSqlWorkload::StateChecksum() {
  // Prepared at the first call, when the tables must exist, and reused afterwards. Sorting by
  // primary key gives both engines the same row order, which the ordered checksum needs.
  if (FStateReads.empty())
    for (const char* sql :
         {"SELECT * FROM T04_MATE ORDER BY T04_NumMaterial", "SELECT * FROM T19_SAI1 ORDER BY T19_NumSaida",
          "SELECT * FROM T20_SAI2 ORDER BY T20_SEQUENCIAL"})
      FStateReads.push_back(FEngine.Prepare(sql, {}));
  uint64_t total = 0;
  for (int handle : FStateReads) {
    TRowChecksum rows(true);
    FEngine.Execute(handle, {}, &rows);
    // Multiplying by 31 makes a table's place count: sums a, b and c give 961a + 31b + c, wrapping
    // at 64 bits, so two tables with exchanged contents do not simply cancel out.
    total = total * 31 + rows.Value();
  }
  return total;
}

} // namespace qorvan::bench
