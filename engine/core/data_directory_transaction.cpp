// Transactions of a database directory. Lock order across processes: the database transaction lock
// (full) or the tables' transaction bytes in ascending lock-file slot order (restricted); at commit the
// transaction write lock (full) or each table's write area while it writes (restricted).

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/locale_compare.h"

#include <algorithm>
#include <exception>

namespace qorvan {
namespace {

enum : uint8_t { kTriggerStart = 0, kTriggerCommit = 1, kTriggerRollback = 2 };

int32_t LockOrder(const TDataTable* table) {
  return table->DataTableLocks() != nullptr ? table->DataTableLocks()->TableID() : -1;
}

} // namespace

template <typename Op> void TDataDirectory::ForTransactionTablesBackwards(Op op) {
  if (FRestrictedTransaction) {
    for (size_t i = FTransactionDataTableList.size(); i-- > 0;)
      op(*FTransactionDataTableList[i]);
  } else {
    for (size_t i = FDataTableList.size(); i-- > 0;)
      op(*FDataTableList[i]);
  }
}

void TDataDirectory::CallTransactionTrigger(uint8_t triggerType, const std::vector<std::string>& tables) {
  if (!FSuppressTriggers)
    DataEngine().Hooks().TransactionTrigger(triggerType, &FSession, this, tables);
}

void TDataDirectory::StartTransaction(const std::vector<std::string>& tablesList) {
  if (FReadOnly || FInTransaction)
    return;
  if (IsRemote())
    return RemoteStartTransaction(tablesList);
  if (!tablesList.empty())
    StartRestricted(tablesList);
  else
    StartFull();
}

void TDataDirectory::StartRestricted(const std::vector<std::string>& tablesList) {
  FRestrictedTransaction = true;
  FTransactionDataTableList.clear();
  try {
    // The list is a caller's text: each name is cut here, where it enters.
    std::vector<std::string> keys;
    for (const std::string& text : tablesList) {
      const TTableName name = MakeTableName(text, DataEngine().DataExtension);
      keys.push_back(DataTableKey(name));
      if (FindDataTable(keys.back()) == nullptr) {
        TOpenTableOptions options;
        options.SystemOpen = true;
        OpenDataTable(name, options);
      }
    }
    for (const auto& table : FDataTableList)
      for (const std::string& key : keys)
        if (CompareTextIgnoreCase(key, table->GetTableName()) == 0)
          FTransactionDataTableList.push_back(table.get());
    std::stable_sort(FTransactionDataTableList.begin(), FTransactionDataTableList.end(),
                     [](const TDataTable* a, const TDataTable* b) { return LockOrder(a) < LockOrder(b); });
    for (TDataTable* table : FTransactionDataTableList)
      table->StartTransaction();
    FInTransaction = true;
    CallTransactionTrigger(kTriggerStart, tablesList);
  } catch (...) {
    for (size_t i = FTransactionDataTableList.size(); i-- > 0;) {
      BestEffortCleanup([&] { FTransactionDataTableList[i]->RollbackTransaction(); });
    }
    FInTransaction = false;
    BestEffortCleanup([&] {
      CloseUnusedDataTables(); // the tables this start opened for itself
    });
    throw;
  }
}

void TDataDirectory::StartFull() {
  FRestrictedTransaction = false;
  bool locked = false;
  try {
    if (FLocks) {
      FLocks->TransLockDataDirectory();
      locked = true;
    }
    for (const auto& table : FDataTableList)
      table->StartTransaction();
    FInTransaction = true;
    CallTransactionTrigger(kTriggerStart, {});
  } catch (...) {
    for (size_t i = FDataTableList.size(); i-- > 0;) {
      BestEffortCleanup([&] { FDataTableList[i]->RollbackTransaction(); });
    }
    if (locked) {
      BestEffortCleanup([&] { FLocks->TransUnlockDataDirectory(); });
    }
    FInTransaction = false;
    throw;
  }
}

void TDataDirectory::CommitTransaction(bool forceFlush, bool releaseLocks) {
  if (FReadOnly || !FInTransaction)
    return;
  if (IsRemote())
    return RemoteCommitTransaction(forceFlush, releaseLocks);
  if (FCommitFailure)
    std::rethrow_exception(FCommitFailure);
  try {
    WriteTransaction(forceFlush);
  } catch (...) {
    FCommitFailure = std::current_exception();
    throw;
  }
  EndCommit(releaseLocks);
}

void TDataDirectory::WriteTransaction(bool forceFlush) {
  // Entries held back from indexes go in first: the journal below covers the pages they change.
  ForTransactionTablesBackwards([](TDataTable& table) { table.InsertWaitingIndexEntries(); });
  // No other process reads or writes the transaction's tables while they are written: the
  // transaction write lock (full) or every table's write area, taken in lock order (restricted).
  std::vector<TDataTableLocks*> areas;
  auto releaseAreas = [&]() {
    for (size_t i = areas.size(); i-- > 0;) {
      BestEffortCleanup([&] { areas[i]->WriteUnlock(false); });
    }
    areas.clear();
  };
  bool writeLocked = false;
  try {
    if (FRestrictedTransaction) {
      for (TDataTable* table : FTransactionDataTableList) {
        TDataTableLocks* locks = table->DataTableLocks();
        if (locks != nullptr && !locks->LockStates().Contains(TLockState::lsWriteLocked)) {
          locks->WriteLock(false);
          areas.push_back(locks);
        }
      }
    } else if (FLocks) {
      FLocks->TransWriteLockDataDirectory();
      writeLocked = true;
    }
    // Every table is written under one journal, then all are flushed together before it goes.
    TJournalScope scope(*this, forceFlush);
    DeferJournalSync(true);
    try {
      ForTransactionTablesBackwards([&](TDataTable& table) {
        if (table.InTransaction() && table.HasTransactionWrites())
          table.JournalPendingWrites();
      });
    } catch (...) {
      DeferJournalSync(false);
      throw;
    }
    DeferJournalSync(false);
    SyncJournal();
    // A durable commit then waits until every file written is on the disk: each table's files start
    // on their way there while the next table is written (writes the journal keeps, when it writes
    // them).
    const bool durable = JournalActive() && FJournal->Durable();
    ForTransactionTablesBackwards([&](TDataTable& table) {
      if (table.WriteTransaction() && durable && !JournalDefersWrites())
        table.StartWriteBack();
    });
    scope.Commit();
  } catch (...) {
    releaseAreas();
    if (writeLocked) {
      BestEffortCleanup([&] { FLocks->TransWriteUnlockDataDirectory(); });
    }
    throw;
  }
  releaseAreas();
  if (writeLocked)
    FLocks->TransWriteUnlockDataDirectory();
}

void TDataDirectory::EndCommit(bool releaseLocks) {
  ForTransactionTablesBackwards([&](TDataTable& table) { table.EndCommit(releaseLocks); });
  if (!FRestrictedTransaction && FLocks && releaseLocks)
    FLocks->TransUnlockDataDirectory();
  if (!releaseLocks)
    return;
  FInTransaction = false;
  CallTransactionTrigger(kTriggerCommit, {});
  CloseUnusedDataTables();
}

void TDataDirectory::RollbackTransaction() {
  if (FReadOnly || !FInTransaction)
    return;
  if (IsRemote())
    return RemoteRollbackTransaction();
  FCommitFailure = nullptr;
  // Every table rolls back and every lock goes, whatever fails on the way; the first failure is
  // raised afterwards.
  std::exception_ptr failure;
  ForTransactionTablesBackwards([&](TDataTable& table) {
    try {
      table.RollbackTransaction();
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
  });
  if (!FRestrictedTransaction && FLocks) {
    try {
      FLocks->TransUnlockDataDirectory();
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
  }
  FInTransaction = false;
  try {
    CallTransactionTrigger(kTriggerRollback, {});
    CloseUnusedDataTables();
  } catch (...) {
    if (!failure)
      failure = std::current_exception();
  }
  if (failure)
    std::rethrow_exception(failure);
}

void TDataDirectory::CheckTransaction() {
  if (FInTransaction)
    CommitTransaction(true, true);
}

} // namespace qorvan
