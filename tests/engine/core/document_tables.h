#pragma once

// Documents posted the way the application posts them: every document appends its movement to
// "movimento" and to "diario" and adds it to the one balance record of "saldo", in one transaction.
// A folder is whole when the balance equals the sum of the movements and both movement tables agree.

#include "tests/engine/core/data_directory_fixture.h"

#include <numeric>
#include <string>
#include <vector>

namespace qorvan::test {

inline constexpr const char* kDocumentTables[] = {"movimento", "diario", "saldo"};

// Creates the three tables, the balance record at 0, and closes them.
inline void CreateDocumentTables(TDataDirectory& directory) {
  for (const char* name : kDocumentTables)
    CreateStockTable(directory, name);
  TDataTable& saldo = directory.OpenDataTable(CutTableName("saldo"), {});
  AppendQuantity(saldo, 0);
  directory.CloseDataTable(saldo);
}

// Sets the quantity of a record as a cursor's change does (write lock, buffer, flush, unlock).
inline void SetQuantity(TDataTable& table, int32_t recordNumber, int32_t quantity) {
  table.WriteLockTable();
  TRecord* record = nullptr;
  table.GetRecord(nullptr, recordNumber, false, 0, record);
  PutInt32(record->Buffer() + table.GetFieldDefinitionByPos(1)->Offset + 1, quantity);
  record->SetDirty();
  table.PutRecord(record);
  table.FlushBuffers({.ForceHeaders = {.Data = true}});
  table.WriteUnlockTable();
}

struct DocumentTables {
  TDataTable* movimento = nullptr;
  TDataTable* diario = nullptr;
  TDataTable* saldo = nullptr;

  explicit DocumentTables(TDataDirectory& directory)
      : movimento(&directory.OpenDataTable(CutTableName("movimento"), {})),
        diario(&directory.OpenDataTable(CutTableName("diario"), {})),
        saldo(&directory.OpenDataTable(CutTableName("saldo"), {})) {}

  // Starts, posts and commits (forced flush) one document of `quantity`.
  void Post(TDataDirectory& directory, int32_t quantity) {
    directory.StartTransaction();
    AppendQuantity(*movimento, quantity);
    AppendQuantity(*diario, quantity);
    SetQuantity(*saldo, 1, ReadQuantities(*saldo).at(0) + quantity);
    directory.CommitTransaction(true, true);
  }
};

// What a folder holds: the movements, and "" when it is whole, else what is wrong.
struct DocumentState {
  std::vector<int32_t> movements;
  std::string fault;
};

inline DocumentState ReadDocumentState(DocumentTables& tables) {
  DocumentState state;
  state.movements = ReadQuantities(*tables.movimento);
  const std::vector<int32_t> diario = ReadQuantities(*tables.diario);
  const std::vector<int32_t> saldo = ReadQuantities(*tables.saldo);
  const int64_t sum = std::accumulate(state.movements.begin(), state.movements.end(), int64_t{0});
  if (saldo.size() != 1)
    state.fault = "balance records: " + std::to_string(saldo.size());
  else if (saldo[0] != sum)
    state.fault = "balance " + std::to_string(saldo[0]) + " but movements sum " + std::to_string(sum);
  else if (diario != state.movements)
    state.fault = "movimento " + JoinQuantities(state.movements) + " but diario " + JoinQuantities(diario);
  return state;
}

} // namespace qorvan::test
