// Preparation of CREATE TABLE, CREATE INDEX and ALTER TABLE: the parsed column and index clauses
// become the field and index definitions the table layer takes (field slot n holds the column at
// position n; index slot 0 the primary index, 1-30 the secondary ones, 31 the full-text index).

#include "engine/core/data_directory.h"
#include "engine/expr/expression_verifier.h"
#include "engine/index/index_file_format.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/table_name.h"
#include "engine/sql/data_query.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"

namespace qorvan {

namespace {

// Longer text is cut without an error: a 64-character column name limited to 60 keeps its first 60
// characters.
std::string Limited(const std::string& text, size_t length) {
  return text.size() > length ? text.substr(0, length) : text;
}

// Length and Decimals are written only for the types that use them. For other types the definition
// keeps what it already had, which matters when RedefineField passes a definition copied from the
// table.
void SetDataType(TFieldDefinition& definition, const TCreateField& field) {
  definition.DataType = field.FDataType;
  definition.SubType = field.FSubType;
  if (field.FDataType == dtString || field.FDataType == dtBytes || field.FDataType == dtVarBytes)
    definition.Length = field.FLength;
  if (field.FDataType == dtBcd)
    definition.Decimals = field.FDecimals;
}

// A column of CREATE TABLE or ALTER TABLE ... ADD.
std::unique_ptr<TFieldDefinition> NewFieldDefinition(const TCreateField& field, uint16_t fieldNum) {
  auto definition = std::make_unique<TFieldDefinition>();
  SetDataType(*definition, field);
  // The number is what index keys store, and it need not equal the slot: CREATE TABLE passes the
  // position, ALTER TABLE a number above those in use.
  definition->FieldNum = fieldNum;
  definition->FieldName = Limited(field.FFieldName, 60);
  definition->Description = Limited(field.FDescription, 100);
  definition->ExpressionField = false;
  definition->CharCase = field.FCharCase;
  definition->Required = field.FRequired;
  definition->Default = Limited(field.FDefaultValue, 100);
  definition->Minimum = Limited(field.FMinimumValue, 100);
  definition->Maximum = Limited(field.FMaximumValue, 100);
  definition->Compression = field.FCompression;
  return definition;
}

// The changes a REDEFINE clause gives; true when it gives any.
bool RedefineField(TFieldDefinition& definition, const TCreateField& field) {
  bool changed = false;
  // A data type of 0 means the clause gave none, so type, subtype, length and decimals stay as the
  // table has them.
  if (field.FDataType != 0) {
    SetDataType(definition, field);
    changed = true;
  }
  if (!field.FNewFieldName.empty()) {
    definition.FieldName = Limited(field.FNewFieldName, 60);
    changed = true;
  }
  // Clearing this flag is not counted as a change, so it cannot make the function return true by
  // itself.
  definition.ExpressionField = false;
  // From here a separate flag, not the value, tells whether the clause gave the attribute. An
  // empty description or default that was given therefore still replaces the old text and counts
  // as a change.
  if (field.FDescriptionSet) {
    definition.Description = Limited(field.FDescription, 100);
    changed = true;
  }
  if (field.FCharCaseSet) {
    definition.CharCase = field.FCharCase;
    changed = true;
  }
  if (field.FRequiredSet) {
    definition.Required = field.FRequired;
    changed = true;
  }
  if (field.FDefaultValueSet) {
    definition.Default = Limited(field.FDefaultValue, 100);
    changed = true;
  }
  if (field.FMinimumValueSet) {
    definition.Minimum = Limited(field.FMinimumValue, 100);
    changed = true;
  }
  if (field.FMaximumValueSet) {
    definition.Maximum = Limited(field.FMaximumValue, 100);
    changed = true;
  }
  if (field.FCompressionSet) {
    definition.Compression = field.FCompression;
    changed = true;
  }
  return changed;
}

// The primary index of a table that declares none: a single key on the record ID.
// PrepareAlterTable recognizes such an index by that first key field.
std::unique_ptr<TIndexDefinition> AutomaticPrimaryIndex() {
  auto definition = std::make_unique<TIndexDefinition>();
  definition->KeyFieldCount = 1;
  definition->KeyFields[0] = kRecordIDField;
  return definition;
}

} // namespace

// Picks the preparation by statement type. The create and alter branches fill the field and index
// slots, the table-level statements only clear them and set up the result table, and other types
// leave everything untouched.
void TDataQuery::PrepareDefinition() {
  switch (FQueryType) {
  case sqlCreateTable:
    PrepareCreateTable();
    break;
  case sqlCreateIndex:
    PrepareCreateIndex();
    break;
  case sqlAlterTable:
    PrepareAlterTable();
    break;
  case sqlEmptyTable:
  case sqlOptimizeTable:
  case sqlExportTable:
  case sqlImportTable:
  case sqlVerifyTable:
  case sqlRepairTable:
  case sqlUpgradeTable:
  case sqlDropTable:
  case sqlRenameTable:
  case sqlDropIndex:
    FreeFieldDefinitions();
    FreeIndexDefinitions();
    SetupResultTable();
    break;
  default:
    break;
  }
}

uint16_t TDataQuery::FindBuiltField(const std::string& name) const {
  // Slots count from 1, which leaves 0 free to mean not found. The search covers the list as built
  // so far, so during ALTER TABLE it sees the columns earlier clauses added, renamed or dropped.
  for (uint16_t pos = 1; pos <= FFieldCount; ++pos)
    if (FFieldDefinitions[pos] && CompareTextIgnoreCase(FFieldDefinitions[pos]->FieldName, name) == 0)
      return pos;
  return 0;
}

// Yields the column's field number, not its slot. If ADD put a column numbered 4 into slot 1, a
// key on it stores 4. Real columns are looked up first, so a table's own column named RecordID
// wins over the built-in one.
uint16_t TDataQuery::ResolveKeyColumn(const TCreateIndexField& column) {
  if (const uint16_t pos = FindBuiltField(column.FFieldName); pos != 0)
    return FFieldDefinitions[pos]->FieldNum;
  if (CompareTextIgnoreCase(column.FFieldName, "RecordID") == 0)
    return kRecordIDField;
  if (CompareTextIgnoreCase(column.FFieldName, "RecordHash") == 0)
    return kRecordHashField;
  // With a token at hand the error can point at its place in the statement. No return follows the
  // last call, so the function relies on the error calls not coming back.
  if (column.FExpressionTokens)
    Verifier().ExpectedTokenTypesError(*column.FExpressionTokens, {etFIELD});
  ExecuteError("Expected column name but instead found " + column.FFieldName);
}

std::unique_ptr<TIndexDefinition> TDataQuery::BuildIndexDefinition(const TCreateIndex& index) {
  auto definition = std::make_unique<TIndexDefinition>();
  definition->IndexName = Limited(index.FIndexName, 60);
  definition->KeyUnique = index.FUnique;
  definition->KeyCaseInsensitive = index.FCaseInsensitive;
  definition->KeyCompressionType = index.FCompressionLevel;
  definition->NoKeyStatistics = index.FNoKeyStats;
  // This must come before the loop, which writes KeyFields by position, and before the count is
  // narrowed to eight bits.
  if (index.FFieldsList.size() > kMaxKeyFields)
    Verifier().GeneralError(index.FLine, index.FColumn,
                            "Maximum number of index columns (" + std::to_string(kMaxKeyFields) +
                                ") exceeded");
  definition->KeyFieldCount = static_cast<uint8_t>(index.FFieldsList.size());
  for (size_t i = 0; i < index.FFieldsList.size(); ++i) {
    const TCreateIndexField& column = *index.FFieldsList[i];
    definition->KeyFields[i] = ResolveKeyColumn(column);
    // Direction is kept per key field, and KeyDescending is set as soon as one of them is
    // descending.
    if (column.FDescending) {
      definition->KeyDescendingFields[i] = true;
      definition->KeyDescending = true;
    }
  }
  return definition;
}

std::unique_ptr<TIndexDefinition> TDataQuery::BuildTextIndexDefinition(const TCreateIndex& index) {
  // Only the key columns and their count survive from the clause. Name, uniqueness, direction,
  // case handling, compression and statistics are overwritten with fixed values, whatever the
  // clause gave.
  auto definition = BuildIndexDefinition(index);
  definition->IndexName = "Sys Text";
  definition->KeyUnique = false;
  definition->KeyDescending = false;
  definition->KeyDescendingFields.fill(false);
  definition->KeyCaseInsensitive = false;
  definition->KeyCompressionType = 3;
  definition->NoKeyStatistics = true;
  return definition;
}

void TDataQuery::PrepareCreateTable() {
  FreeFieldDefinitions();
  FreeIndexDefinitions();
  SetupResultTable();
  // The element at index kMaxFieldDefinitions is the first column too many, so the error points
  // there. Checking first keeps the loop below within the slots.
  if (FCreateFields.size() > kMaxFieldDefinitions)
    Verifier().GeneralError(*FCreateFields[kMaxFieldDefinitions]->FExpressionTokens,
                            "Maximum number of columns (" + std::to_string(kMaxFieldDefinitions) +
                                ") exceeded");
  uint16_t position = 0;
  for (const auto& field : FCreateFields) {
    // Positions start at 1, and in a new table the field number equals the position. The fields
    // must be in place before the indexes are built, because ResolveKeyColumn looks key columns up
    // among them.
    field->FFieldNum = ++position;
    FFieldDefinitions[position] = NewFieldDefinition(*field, position);
    ++FFieldCount;
  }
  if (FCreateIndexes.empty()) {
    FIndexDefinitions[0] = AutomaticPrimaryIndex();
  } else {
    // Every slot may take a definition, the last one as the full-text index's place: a table with that
    // many indexes is refused when it is created. More would not fit the slots at all.
    if (FCreateIndexes.size() > kMaxIndexDefinitions) {
      // Counted from zero, this is the first index clause beyond the slots.
      const TCreateIndex& extra = *FCreateIndexes[kMaxIndexDefinitions];
      Verifier().GeneralError(extra.FLine, extra.FColumn,
                              "Maximum number of indexes (" + std::to_string(kMaxIndexDefinitions - 2) +
                                  ") exceeded");
    }
    for (size_t i = 0; i < FCreateIndexes.size(); ++i) {
      FIndexDefinitions[i] = BuildIndexDefinition(*FCreateIndexes[i]);
      // The count leaves out the primary index in slot 0: three index clauses fill slots 0 to 2
      // and give a count of 2.
      if (i > 0)
        ++FIndexCount;
    }
  }
  // Without a text index clause the slot still gets a default definition rather than a null
  // pointer.
  FIndexDefinitions[kTextIndexSlot] =
      FCreateTextIndex ? BuildTextIndexDefinition(*FCreateTextIndex) : std::make_unique<TIndexDefinition>();
}

void TDataQuery::PrepareCreateIndex() {
  FreeFieldDefinitions();
  FreeIndexDefinitions();
  SetupResultTable();
  TDataCursor& cursor = *FResultTable;
  // The open mode is set before OpenCursor.
  cursor.SetExclusive(true);
  cursor.SetSystemOpen(true);
  cursor.SetTemporary(false);
  cursor.SetResultSet(false);
  cursor.OpenCursor(false, false);
  try {
    for (uint16_t pos = 1; pos <= cursor.FieldCount(); ++pos) {
      const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(pos);
      if (field.Hidden)
        break;
      // The fields are copied because the cursor is closed before this method returns. They are
      // here so that BuildIndexDefinition can turn column names into field numbers.
      FFieldDefinitions[pos] = std::make_unique<TFieldDefinition>(field);
      ++FFieldCount;
    }
    // The single new index travels in slot 0 whatever its kind, and FIndexCount is not raised for
    // it.
    FIndexDefinitions[0] = BuildIndexDefinition(*FCreateIndexes.front());
  } catch (...) {
    // The cursor is closed on failure as well, so an unknown key column does not leave the table
    // open exclusively.
    cursor.CloseCursor(false);
    throw;
  }
  cursor.CloseCursor(false);
}

void TDataQuery::PrepareAlterTable() {
  FreeFieldDefinitions();
  FreeIndexDefinitions();
  SetupResultTable();
  TDataCursor& cursor = *FResultTable;
  cursor.SetExclusive(true);
  cursor.SetSystemOpen(true);
  cursor.SetTemporary(false);
  cursor.SetResultSet(false);
  // With IF EXISTS a missing table ends the preparation quietly, with the definitions left
  // cleared. The test stands before OpenCursor, so there is no cursor to close on this path.
  if (FOnlyIfExists && !FResultDataDirectory->DataTableExists(CutTableName(cursor.TableName()), false, false))
    return;
  cursor.OpenCursor(false, false);
  try {
    // For this and the settings below, a value the statement gives is kept and marks the structure
    // as altered, even if it equals the table's current one. Otherwise the table's value is
    // loaded, so that the new structure carries it on.
    if (FEncryptedSet)
      FStructureAltered = true;
    else {
      FEncrypted = cursor.Encrypted();
      FEncryptionPassword = FEncrypted ? cursor.Password() : std::string();
    }
    if (FLocaleIDSet)
      FStructureAltered = true;
    else
      FLocaleID = static_cast<int32_t>(cursor.LocaleID());
    if (FIndexPageSizeSet)
      FStructureAltered = true;
    else
      FIndexPageSize = cursor.IndexPageSize();
    if (FBlobBlockSizeSet)
      FStructureAltered = true;
    else
      FBlobBlockSize = cursor.BlobBlockSize();
    if (FDescriptionSet)
      FStructureAltered = true;
    else
      FDescription = cursor.Description();
    if (FUserMajorVersionSet)
      FStructureAltered = true;
    else
      FUserMajorVersion = cursor.UserMajorVersion();
    if (FUserMinorVersionSet)
      FStructureAltered = true;
    else
      FUserMinorVersion = cursor.UserMinorVersion();
    if (FStopWordsSet || FSpaceCharsSet || FIncludeCharsSet)
      FStructureAltered = true;

    // The table's visible fields in position order; hidden ones follow all others and are dropped.
    uint16_t maxNum = 0;
    for (uint16_t pos = 1; pos <= cursor.FieldCount(); ++pos) {
      const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(pos);
      if (field.Hidden)
        break;
      FFieldDefinitions[pos] = std::make_unique<TFieldDefinition>(field);
      ++FFieldCount;
      // Tracks the highest field number in use, which can exceed the column count: fields numbered
      // 1, 2 and 5 give 5, and the next added column gets 6. Drops do not lower it, so a number
      // freed in this statement is not handed out again.
      maxNum = std::max(maxNum, field.FieldNum);
    }

    // Clauses apply in the order written, each to the list the previous one left. Dropping a
    // column and then adding one of the same name therefore works, and a position refers to the
    // list at that moment.
    for (const auto& field : FCreateFields) {
      const TExpToken* token = field->FExpressionTokens.get();
      // Callers go on to use the slot they looked up, which is 0 here, so this must not return to
      // them.
      const auto expectedField = [&] {
        if (token != nullptr)
          Verifier().ExpectedTokenTypesError(*token, {etFIELD});
        ExecuteError("Expected column name but instead found " + field->FFieldName);
      };
      if (field->FAddField) {
        field->FFieldNum = static_cast<uint16_t>(FFieldCount + 1);
        if (FindBuiltField(field->FFieldName) != 0) {
          // IF NOT EXISTS skips the clause without marking the structure as altered.
          if (field->FOnlyIfNotExists)
            continue;
          const std::string message = "Duplicate " + field->FFieldName + " column not allowed";
          if (token != nullptr)
            Verifier().GeneralError(token->Line, token->Column, message);
          ExecuteError(message);
        }
        if (FFieldCount >= kMaxFieldDefinitions) {
          const std::string message =
              "Maximum number of columns (" + std::to_string(kMaxFieldDefinitions) + ") exceeded";
          if (token != nullptr)
            Verifier().GeneralError(token->Line, token->Column, message);
          ExecuteError(message);
        }
        FStructureAltered = true;
        ++FFieldCount;
        ++maxNum;
        uint16_t slot = FFieldCount;
        // The count already includes the new column, so a position equal to it appends, as do 0
        // and anything larger. With A, B, C and D added at 2, C moves to slot 4 and B to slot 3,
        // giving A, D, B, C. Moving from the end down keeps a definition from being overwritten
        // before it is shifted.
        if (field->FAtPos >= 1 && field->FAtPos <= FFieldCount) {
          slot = field->FAtPos;
          for (uint16_t pos = FFieldCount; pos > slot; --pos)
            FFieldDefinitions[pos] = std::move(FFieldDefinitions[pos - 1]);
        }
        FFieldDefinitions[slot] = NewFieldDefinition(*field, maxNum);
      } else if (field->FRedefineField) {
        // Stays 0 when IF EXISTS skips a missing column.
        field->FFieldNum = 0;
        uint16_t slot = FindBuiltField(field->FFieldName);
        if (slot == 0) {
          if (field->FOnlyIfExists)
            continue;
          expectedField();
        }
        // A redefined column keeps its field number through renaming and moving, so index keys
        // that refer to it by number still find it.
        field->FFieldNum = FFieldDefinitions[slot]->FieldNum;
        if (field->FAtPos >= 1) {
          // A position past the end means the last slot. The columns between the old and new slot
          // shift by one to close the gap: in A, B, C, D, moving D to 2 gives A, D, B, C, and
          // moving A to 3 gives B, C, A, D.
          const uint16_t target = std::min<uint16_t>(field->FAtPos, FFieldCount);
          auto moving = std::move(FFieldDefinitions[slot]);
          if (target < slot)
            for (uint16_t pos = slot; pos > target; --pos)
              FFieldDefinitions[pos] = std::move(FFieldDefinitions[pos - 1]);
          else
            for (uint16_t pos = slot; pos < target; ++pos)
              FFieldDefinitions[pos] = std::move(FFieldDefinitions[pos + 1]);
          FFieldDefinitions[target] = std::move(moving);
          if (target != slot)
            FStructureAltered = true;
          // The attribute changes below must reach the column in its new slot.
          slot = target;
        }
        if (RedefineField(*FFieldDefinitions[slot], *field))
          FStructureAltered = true;
      } else if (field->FDropField) {
        const uint16_t slot = FindBuiltField(field->FFieldName);
        if (slot == 0) {
          if (field->FOnlyIfExists)
            continue;
          expectedField();
        }
        FStructureAltered = true;
        for (uint16_t pos = slot; pos < FFieldCount; ++pos)
          FFieldDefinitions[pos] = std::move(FFieldDefinitions[pos + 1]);
        // If the dropped column was last, the loop did not run and this frees it. Otherwise the
        // first shift already released it, and this slot was emptied by the last move.
        FFieldDefinitions[FFieldCount].reset();
        --FFieldCount;
      }
    }

    FIndexCount = cursor.IndexCount();
    // The bound is inclusive because the count leaves out the primary index in slot 0.
    for (uint8_t pos = 0; pos <= FIndexCount; ++pos)
      FIndexDefinitions[pos] = std::make_unique<TIndexDefinition>(cursor.GetIndexDefinition(pos));
    // Taken from the table as stored, before the clauses replace slot 0. ADD may replace an
    // automatic primary index, while a declared one must first be dropped by an earlier clause of
    // the same statement.
    const bool automaticPrimary = cursor.GetIndexDefinition(0).KeyFields[0] == kRecordIDField;
    bool primaryDropped = false;
    for (const auto& index : FCreateIndexes) {
      FStructureAltered = true;
      if (index->FDropIndex) {
        // Dropping the primary index puts the record ID key in its place, so slot 0 is never left
        // empty.
        FIndexDefinitions[0] = AutomaticPrimaryIndex();
        primaryDropped = true;
        continue;
      }
      if (index->FAddIndex && !automaticPrimary && !primaryDropped)
        Verifier().GeneralError(index->FLine, index->FColumn,
                                "Cannot REDEFINE an existing primary index using the ADD keyword");
      // The columns are already in their final state here, so the key may name one that this
      // statement added or renamed.
      FIndexDefinitions[0] = BuildIndexDefinition(*index);
    }
    // The loop over FIndexCount is not relied on for the text index, so its definition is copied
    // separately and then replaced if the statement gives a new one.
    FIndexDefinitions[kTextIndexSlot] =
        std::make_unique<TIndexDefinition>(cursor.GetIndexDefinition(kTextIndexSlot));
    if (FCreateTextIndex) {
      FStructureAltered = true;
      FIndexDefinitions[kTextIndexSlot] = BuildTextIndexDefinition(*FCreateTextIndex);
    }
  } catch (...) {
    cursor.CloseCursor(false);
    throw;
  }
  cursor.CloseCursor(false);
}

} // namespace qorvan
