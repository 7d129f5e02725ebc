// Cached updates: a private copy of a cursor's visible records in an exclusive temporary table of a
// private session's in-memory database. Records reach the copy as a mode 1 stream (keeping their
// source record numbers, IDs and hashes) and go back as a mode 2 stream of the changed records, which
// the destination applies inside one transaction.

#include "engine/tables/data_cursor.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/table_name.h"
#include "engine/tables/table_creation.h"
#include "engine/tables/table_stream.h"

#include <atomic>

namespace qorvan {

namespace {

// Whether every key field of the index is one of the cursor's fields or the record ID or hash.
bool KeyFieldsInCursor(const TIndexDefinition& definition, uint16_t fieldCount) {
  for (const uint16_t field : definition.KeyFields) {
    if (field == 0)
      break;
    if (field > fieldCount && field != kRecordIDFieldNum && field != kRecordHashFieldNum)
      return false;
  }
  return true;
}

// A table name of the in-memory database that no table has yet.
std::string FreeCacheTableName(TDataDirectory& directory) {
  static std::atomic<uint32_t> counter{0};
  for (;;) {
    const std::string name = "_Cache" + std::to_string(++counter);
    if (!directory.DataTableExists(CutTableName(name), false, true))
      return name;
  }
}

} // namespace

TDataCursor& TDataCursor::GetCachedUpdatesCursor() {
  // A remote source's cache lives here too: its records come and go as table streams.
  if (!FCacheDataCursor) {
    try {
      if (!FCacheDataSession)
        FCacheDataSession = &DataEngine().StartDataSession();
      if (!FCacheDataDirectory) {
        TOpenDirectoryOptions options;
        options.KeepSharedTablesOpen = true;
        FCacheDataDirectory = FCacheDataSession->OpenDataDirectory("Memory", "Temp", options);
      }
      auto cache = std::make_unique<TDataCursor>(*FCacheDataDirectory);

      std::vector<TFieldDefinition> fields;
      for (uint16_t pos = 1; pos <= PhysicalFieldCount(); ++pos) {
        const TFieldDefinition& field = GetPhysicalFieldDefinition(pos);
        if (field.Hidden)
          continue;
        TFieldDefinition copy = field;
        copy.ExpressionField = false;
        copy.ExpressionTokens = nullptr;
        copy.Offset = 0;
        fields.push_back(std::move(copy));
      }
      TIndexDefinitions indexes{};
      int slot = 0;
      for (uint8_t position = 0; position <= IndexCount(); ++position)
        if (KeyFieldsInCursor(GetIndexDefinition(position), FFieldCount))
          indexes[static_cast<size_t>(slot++)] = GetIndexDefinition(position);
      const int numberOfIndexes = slot > 0 ? slot - 1 : 0;
      indexes[kTextIndexPos] = GetIndexDefinition(kTextIndexPos);

      cache->SetTableName(FreeCacheTableName(*FCacheDataDirectory));
      cache->SetErrorTableName(FTableName);
      cache->SetTemporary(true);
      cache->SetExclusive(true);
      cache->SetSuppressTriggers(true);
      TNewTableOptions options = CurrentTableOptions();
      options.Encrypted = false;
      options.Password.clear();
      options.OverwriteExisting = true;
      cache->CreateTable(options, fields, numberOfIndexes, indexes, true);
      cache->SetCachedUpdates(true);
      if (IsPhysicalNavigation())
        cache->SetIndexPos(kPhysicalOrderPos);
      else
        cache->SetIndexName(FIndexName);
      FCacheDataCursor = std::move(cache);
    } catch (...) {
      DropCachedUpdates();
      throw;
    }
  }
  PopulateCachedUpdates();
  return *FCacheDataCursor;
}

void TDataCursor::PopulateCachedUpdates() {
  if (!FCacheDataCursor)
    return;
  TDataCursor& cache = *FCacheDataCursor;
  cache.SetCachedUpdates(false);
  struct TRestore {
    TDataCursor& Cache;
    ~TRestore() {
      Cache.SetCachedUpdates(true);
      BestEffortCleanup([&] { Cache.ForceRefresh(); });
    }
  } restore{cache};
  std::vector<uint8_t> stream;
  SaveToStream(stream, table_stream::kModePrefixed, false);
  cache.EmptyTable();
  cache.LoadFromStream(stream.data(), static_cast<int64_t>(stream.size()), table_stream::kModePrefixed,
                       false);
  cache.SetLastAutoIncID(LastAutoIncID());
}

void TDataCursor::ApplyCachedUpdatesToCursor(TDataCursor& destCursor, bool sendErrors) {
  (void)sendErrors; // not passed on: a remote destination's errors always come back to its CacheError
  if (!FCachedUpdates)
    return;
  std::vector<uint8_t> stream;
  SaveToStream(stream, table_stream::kModeChanges, false);
  TDataDirectory& directory = destCursor.DataDirectory();
  const bool ownTransaction = !directory.InTransaction();
  if (ownTransaction)
    directory.StartTransaction();
  try {
    destCursor.LoadFromStream(stream.data(), static_cast<int64_t>(stream.size()), table_stream::kModeChanges,
                              false, destCursor.IsRemote());
    if (ownTransaction)
      directory.CommitTransaction(true, true);
  } catch (...) {
    if (ownTransaction && directory.InTransaction())
      directory.RollbackTransaction();
    throw;
  }
}

void TDataCursor::DropCachedUpdates() {
  if (FCacheDataCursor) {
    const std::string cacheTable = FCacheDataCursor->TableName();
    // Dropping the cache never fails its caller; what is left goes with the engine.
    BestEffortCleanup([&] {
      FCacheDataCursor->CloseCursor(true);
      // In-memory files outlive their database and session: the cache table is deleted, or every
      // cached-updates run would leave its copy in the engine's memory.
      if (FCacheDataDirectory && FCacheDataDirectory->DataTableExists(CutTableName(cacheTable), false, true))
        FCacheDataDirectory->DeleteDataTable(CutTableName(cacheTable));
    });
    FCacheDataCursor.reset();
  }
  if (FCacheDataDirectory && FCacheDataSession)
    FCacheDataSession->CloseDataDirectory(FCacheDataDirectory);
  FCacheDataDirectory = nullptr;
  if (FCacheDataSession)
    DataEngine().CloseDataSession(FCacheDataSession);
  FCacheDataSession = nullptr;
}

} // namespace qorvan
