#pragma once

// The small enumerations and codes that the SQL processor shares with the component layer and the
// server: statement types, sub-select and merge kinds, join kinds and the calculation of a result
// column. Their ordinals travel on the wire and in plans: never renumber them.

#include <cstdint>

namespace qorvan {

// Statement type codes (one byte). 21 and 22 are reserved: no statement text produces them.
enum TStatementType : uint8_t {
  sqlNone = 0,
  sqlSelect = 1,
  sqlInsert = 2,
  sqlUpdate = 3,
  sqlDelete = 4,
  sqlCreateTable = 5,
  sqlAlterTable = 6,
  sqlEmptyTable = 7,
  sqlOptimizeTable = 8,
  sqlExportTable = 9,
  sqlImportTable = 10,
  sqlVerifyTable = 11,
  sqlRepairTable = 12,
  sqlUpgradeTable = 13,
  sqlDropTable = 14,
  sqlRenameTable = 15,
  sqlCreateIndex = 16,
  sqlDropIndex = 17,
  sqlStartTransaction = 18,
  sqlRollback = 19,
  sqlCommit = 20,
  sqlBackup = 21,
  sqlRestore = 22,
};

// What a query tree is to its parent.
enum TSubSelectType : uint8_t { stNone = 0, stInsertSelect = 1, stSubSelect = 2 };

// How a query merges into the query that owns it (ordinals as MergeTypeName reads them).
enum TMergeType : uint8_t {
  mtNone = 0,
  mtUnion = 1,
  mtUnionAll = 2,
  mtIntersect = 3,
  mtIntersectAll = 4,
  mtExcept = 5,
  mtExceptAll = 6,
};

// Join kinds (ordinals as JoinTypeName reads them).
enum TJoinType : uint8_t { jtNone = 0, jtInner = 1, jtLeftOuter = 2, jtRightOuter = 3, jtFullOuter = 4 };

// What a result column computes.
enum TResultCalculation : uint8_t {
  rcNone = 0,
  rcSum,
  rcRunSum,
  rcCount,
  rcMin,
  rcMax,
  rcAvg,
  rcStdDev,
  rcStdDevSum,
  rcList,
};

// The database rights of a server database (bit n of a rights set is ordinal n).
enum TDatabaseRight : uint8_t {
  drRead = 0,
  drInsert,
  drUpdate,
  drDelete,
  drCreate,
  drAlter,
  drDrop,
  drRename,
  drMaintain,
  drBackup,
  drRestore,
};

// Limits of a statement's parameters: markers in one text, and bytes of the parameter slots.
inline constexpr int32_t kMaxStatementParameters = 1024;
inline constexpr int32_t kMaxParameterBlockSize = 65535;

} // namespace qorvan
