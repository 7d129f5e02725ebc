// Copying a table through a cursor: its visible fields, optionally its indexes and its visible records,
// into a new table of this or another database.

#include "engine/core/data_engine.h"
#include "engine/tables/data_cursor.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/table_name.h"
#include "engine/runtime/text_routines.h"
#include "engine/tables/index_bulk_build.h"
#include "engine/tables/progress_steps.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/remote_cursor.h"
#include "engine/tables/table_creation.h"

namespace qorvan {

namespace {

// The database a copy goes to, closed again at the end when the copy opened it.
class TCopyTarget {
public:
  TCopyTarget(TDataDirectory& own, const std::string& name) : FOwn(own) {
    std::string trimmed(TrimBlanks(name));
    while (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/') && trimmed.size() > 1)
      trimmed.pop_back();
    if (trimmed.empty()) {
      FDirectory = &own;
      return;
    }
    TDataSession& session = own.DataSession();
    if (IsMemoryDirectory(trimmed))
      FDirectory = session.OpenDataDirectory(kMemoryDataDirectoryName, "");
    else
      FDirectory = session.OpenDataDirectory(trimmed, trimmed);
    FOpened = true;
  }
  ~TCopyTarget() {
    if (FOpened)
      FDirectory->DataSession().CloseDataDirectory(FDirectory);
  }
  TCopyTarget(const TCopyTarget&) = delete;
  TCopyTarget& operator=(const TCopyTarget&) = delete;

  TDataDirectory& Directory() const { return *FDirectory; }
  bool SameFolder() const {
    return FDirectory == &FOwn ||
           (FDirectory->InMemory() == FOwn.InMemory() && FDirectory->Directory() == FOwn.Directory());
  }

private:
  TDataDirectory& FOwn;
  TDataDirectory* FDirectory = nullptr;
  bool FOpened = false;
};

// The index with its key fields renumbered to the copy's field positions (a cursor mapped onto other
// columns, such as a live query result, holds the table's fields at other positions or not at all);
// false when a key field is not copied. `origins` holds the table field number of each copied field.
bool CopiedIndexDefinition(const TIndexDefinition& definition, const std::vector<uint16_t>& origins,
                           TIndexDefinition& copy) {
  copy = definition;
  for (uint16_t& field : copy.KeyFields) {
    if (field == 0)
      break;
    if (field == kRecordIDFieldNum || field == kRecordHashFieldNum)
      continue;
    uint16_t position = 0;
    for (size_t i = 0; i < origins.size() && position == 0; ++i)
      if (origins[i] == field)
        position = static_cast<uint16_t>(i + 1);
    if (position == 0)
      return false;
    field = position;
  }
  return true;
}

} // namespace

void TDataCursor::CopyTable(const std::string& newDataDirectoryName, const std::string& newTableName,
                            const TCopyTableOptions& copyOptions) {
  // SendProgress: only a server forwards progress.
  const bool copyIndexes = copyOptions.CopyIndexes, copyData = copyOptions.CopyData;
  if (FRemote)
    return FRemote->CopyTable(newDataDirectoryName, newTableName, copyOptions);
  CheckLocal();
  CheckTransaction();
  const bool wasOpen = FIsOpen;
  if (!wasOpen)
    OpenCursor();
  ReadLockTable();
  try {
    TCopyTarget target(FDataDirectory, newDataDirectoryName);
    const std::string newName(TrimBlanks(newTableName));
    if (target.SameFolder() &&
        CompareTextIgnoreCase(DataTableKey(MakeTableName(newName, DataEngine().DataExtension)),
                              DataTableKey(CutTableName(FTableName))) == 0) {
      TErrorContext context;
      context.TableName = newName;
      context.DatabaseName = target.Directory().ProperDataDirectoryName();
      RaiseError(QORVAN_TABLEEXISTS, context);
    }

    // Visible fields keep their positions; computed ones become ordinary fields holding their value.
    std::vector<TFieldDefinition> fields;
    std::vector<uint16_t> origins;
    for (const TFieldDefinition& field : FFieldDefinitions) {
      if (field.Hidden)
        continue;
      origins.push_back(field.ExpressionField ? 0 : field.OriginFieldNum);
      TFieldDefinition copy = field;
      copy.ExpressionField = false;
      copy.ExpressionTokens = nullptr;
      copy.Offset = 0;
      fields.push_back(std::move(copy));
    }
    TIndexDefinitions indexes{};
    int numberOfIndexes = 0;
    if (copyIndexes) {
      // A primary index over a field that is not copied leaves the copy the automatic one.
      if (!CopiedIndexDefinition(GetIndexDefinition(0), origins, indexes[0]))
        indexes[0] = TIndexDefinition{};
      int slot = 1;
      for (uint8_t position = 1; position <= IndexCount() && slot < kTextIndexPos; ++position)
        if (CopiedIndexDefinition(GetIndexDefinition(position), origins, indexes[static_cast<size_t>(slot)]))
          ++slot;
      indexes[static_cast<size_t>(slot)] = TIndexDefinition{};
      numberOfIndexes = slot - 1;
      indexes[kTextIndexPos] = GetIndexDefinition(kTextIndexPos);
    }
    TNewTableOptions options = CurrentTableOptions();

    TDataCursor copy(target.Directory());
    copy.SetTableName(newName);
    copy.SetExclusive(true);
    copy.SetErrorTableName(ProperTableName());
    copy.CreateTable(options, fields, numberOfIndexes, indexes, copyData);
    if (copyData) {
      try {
        copy.SetSuppressRecordIDs(true);
        copy.SetSuppressTriggers(true);
        copy.SetIndexPos(kPhysicalOrderPos);
        TProgressSteps progress([this](uint16_t percent) { DoProgress(percent); }, ProgressPercent(),
                                RecordCount());
        // The copy's indexes take no key while the records go in: each gathers its entries and is built
        // bottom-up at the end.
        TErrorContext context;
        context.TableName = ProperTableName();
        TIndexBulkBuilds builds(
            copy.RecordWriter(), copy.IndexFile(), [](uint8_t) { return true; }, context, FIndexBuildMemory);
        std::vector<uint8_t> source(FRecordSize), record(copy.RecordSize());
        int64_t done = 0;
        SetToBegin();
        while (GetNextRecord(source.data()) == 0) {
          copy.ClearRecord(record.data());
          PutRecordID(record.data(), GetRecordID(source.data()));
          PutRecordHash(record.data(), GetRecordHash(source.data()));
          for (size_t position = 1; position <= fields.size(); ++position)
            CopyFieldValue(static_cast<int>(position), source.data(), copy, static_cast<int>(position),
                           record.data());
          copy.AppendCopiedRecord(record.data(), false);
          progress.Done(++done);
        }
        builds.Finish();
        progress.Finish();
        copy.SetLastAutoIncID(LastAutoIncID());
        copy.SetLastRecordID(LastRecordID());
        copy.FlushBuffers({.ForceFlush = true, .ForceHeaders = {.Data = true, .Index = true, .Blob = true}});
      } catch (...) {
        copy.CloseCursor(false);
        throw;
      }
      copy.CloseCursor(false);
    }
  } catch (...) {
    ReadUnlockTable();
    if (!wasOpen)
      CloseCursor(false);
    throw;
  }
  ReadUnlockTable();
  if (!wasOpen)
    CloseCursor(false);
}

} // namespace qorvan
