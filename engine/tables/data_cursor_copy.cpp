// Copying a table through a cursor: its visible fields, optionally its indexes and its visible records,
// into a new table of this or another database.

#include "engine/tables/data_cursor.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/text_routines.h"
#include "engine/tables/progress_steps.h"
#include "engine/tables/record_buffer.h"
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

// Whether every key entry of an index names a copied field (or the record ID or hash).
bool KeyFieldsCopied(const TIndexDefinition& definition, size_t fieldCount) {
  for (const uint16_t field : definition.KeyFields) {
    if (field == 0)
      break;
    if (field > fieldCount && field != kRecordIDFieldNum && field != kRecordHashFieldNum)
      return false;
  }
  return true;
}

} // namespace

void TDataCursor::CopyTable(const std::string& newDataDirectoryName, const std::string& newTableName,
                            bool copyIndexes, bool sendProgress, bool copyData) {
  (void)sendProgress; // only a server forwards progress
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
        CompareTextIgnoreCase(DataTableKey(newName, false), DataTableKey(FTableName, false)) == 0) {
      TErrorContext context;
      context.TableName = newName;
      context.DatabaseName = target.Directory().ProperDataDirectoryName();
      RaiseError(QORVAN_TABLEEXISTS, context);
    }

    // Visible fields keep their positions; computed ones become ordinary fields holding their value.
    std::vector<TFieldDefinition> fields;
    for (const TFieldDefinition& field : FFieldDefinitions) {
      if (field.Hidden)
        continue;
      TFieldDefinition copy = field;
      copy.ExpressionField = false;
      copy.ExpressionTokens = nullptr;
      copy.Offset = 0;
      fields.push_back(std::move(copy));
    }
    TIndexDefinitions indexes{};
    int numberOfIndexes = 0;
    if (copyIndexes) {
      int slot = 0;
      for (uint8_t position = 0; position <= IndexCount(); ++position)
        if (KeyFieldsCopied(GetIndexDefinition(position), fields.size()))
          indexes[static_cast<size_t>(slot++)] = GetIndexDefinition(position);
      numberOfIndexes = slot > 0 ? slot - 1 : 0;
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
        progress.Finish();
        copy.SetLastAutoIncID(LastAutoIncID());
        copy.SetLastRecordID(LastRecordID());
        copy.FlushBuffers(true, false, true, true, true);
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
