// Checking and completing the index definitions of a table description, the whole check, and the
// smallest page size for a set of indexes.

#include "engine/index/index_definition_rules.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/locale_ids.h"
#include "engine/runtime/text_routines.h"
#include "engine/storage/field_value_rules.h"
#include "engine/tables/table_definition.h"

#include <algorithm>

namespace qorvan {

namespace {

// The context comes in by value, so the names set here go into the raised error and leave the
// caller's context as it was.
[[noreturn]] void RaiseForIndex(TErrorContext context, uint16_t code, const std::string& indexName,
                                const std::string& fieldName = std::string()) {
  context.IndexName = indexName;
  context.FieldName = fieldName;
  RaiseError(code, context);
}

// The returned function refers to the caller's vector and hands out pointers into it, so neither
// may outlive the vector or a change in its length. When two fields share a number the first one
// wins; an unknown number gives null.
TFieldLookup LookupIn(const std::vector<TFieldDefinition>& fields) {
  return [&fields](uint16_t fieldNum) -> const TFieldDefinition* {
    for (const TFieldDefinition& field : fields)
      if (field.FieldNum == fieldNum)
        return &field;
    return nullptr;
  };
}

// The number of key entries before the terminating 0 (128 when there is none). A 0 ends the list only
// when the next entry is 0 too or it is the last entry; otherwise the list has a gap (10023, "0").
int CountKeyFields(const TIndexDefinition& definition, const std::string& indexName,
                   const TErrorContext& context) {
  for (int i = 0; i < kMaxKeyFields; ++i) {
    if (definition.KeyFields[i] != 0)
      continue;
    // The last-entry test comes first so that entry i + 1 is never read past the end of the array.
    // With entries 3, 5, 0, 0 the count is 2; with 3, 0, 5 the 0 at i = 1 raises.
    if (i == kMaxKeyFields - 1 || definition.KeyFields[i + 1] == 0)
      return i;
    RaiseForIndex(context, QORVAN_INVALIDIDXDESC, indexName, "0");
  }
  return kMaxKeyFields;
}

// The key field bytes of a primary or secondary definition; raises 10023 and 12292 for bad entries.
int KeyFieldBytes(const TIndexDefinition& definition, int count, const TFieldLookup& lookup,
                  const std::string& indexName, const TErrorContext& context) {
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    const uint16_t fieldNum = definition.KeyFields[i];
    const TKeyFieldCheck check = CheckKeyField(fieldNum, false, lookup);
    // An unknown field has no definition to name, so the error carries its number as text; a field
    // of the wrong type is reported by name.
    if (check.Result == TKeyFieldCheck::kNoField)
      RaiseForIndex(context, QORVAN_INVALIDIDXDESC, indexName, std::to_string(fieldNum));
    if (check.Result == TKeyFieldCheck::kWrongType)
      RaiseForIndex(context, QORVAN_SEARCHCOLREQD, indexName, check.Field->FieldName);
    sum += check.Bytes;
  }
  return sum;
}

// Works out KeySize and KeyFieldCount from the key field list and writes them once all checks have
// passed. An empty list gives a sum of 0 and is refused as an invalid key.
void CompleteKeyLayout(TIndexDefinition& definition, int32_t indexPageSize, const TFieldLookup& lookup,
                       const std::string& indexName, const TErrorContext& context) {
  const int count = CountKeyFields(definition, indexName, context);
  int sum = KeyFieldBytes(definition, count, lookup, indexName, context);
  if (sum < 1 || sum > MaxKeyFieldBytes(indexPageSize))
    RaiseForIndex(context, QORVAN_INVALIDKEY, indexName);
  // The page limit above is applied to the field bytes alone; the 4 extra bytes of a non-unique
  // key are added afterwards. Field bytes of 11 and 5 give 16, stored as KeySize 16 when unique
  // and 20 when not.
  if (!definition.KeyUnique)
    sum += 4;
  definition.KeySize = static_cast<uint16_t>(sum);
  definition.KeyFieldCount = static_cast<uint8_t>(count);
}

// A primary index carries no name and is unique whatever the caller asked for. When its key list
// is empty, the whole definition, including what was just set, is replaced by the automatic one.
void CompletePrimary(TIndexDefinition& primary) {
  primary.IndexName.clear();
  primary.IndexNameLength = 0;
  primary.KeyUnique = true;
  if (primary.KeyFields[0] == 0) {
    primary = AutoPrimaryIndexDefinition();
    return;
  }
}

// Stores the trimmed and shortened name back into the definition, then checks its first character
// and looks for a duplicate among the secondary indexes.
void CheckSecondaryName(TIndexDefinitions& indexes, int pos, int numberOfIndexes,
                        const TErrorContext& context) {
  TIndexDefinition& definition = indexes[pos];
  definition.IndexName = std::string(TrimBlanks(definition.IndexName)).substr(0, kMaxIndexNameLength);
  definition.IndexNameLength = static_cast<uint8_t>(definition.IndexName.size());
  const std::string& name = definition.IndexName;
  // The empty test must stay first, because name[0] is read right after it.
  if (name.empty() || !IsIndexNameStart(name[0]))
    RaiseForIndex(context, QORVAN_INVALIDINDEXNAME, name);
  // Names at later positions are shortened here but not yet trimmed, so a twin with leading blanks
  // can slip by at this point. It is caught on its own turn, when both names have been trimmed.
  // Skipping pos keeps a name from clashing with itself.
  for (int other = 1; other <= numberOfIndexes; ++other)
    if (other != pos && SameIndexName(indexes[other].IndexName.substr(0, kMaxIndexNameLength), name))
      RaiseForIndex(context, QORVAN_INDEXEXISTS, name);
}

// Keeps the caller's key field list and replaces the name, key size and compression with the
// defaults. Unlike the other indexes, KeySize does not come from the fields, so no sum is compared
// with the page size and an empty list passes.
void CompleteTextIndex(TIndexDefinition& text, const TFieldLookup& lookup, const TErrorContext& context) {
  const TIndexDefinition defaults = DefaultTextIndexDefinition();
  text.IndexName = defaults.IndexName;
  text.IndexNameLength = defaults.IndexNameLength;
  text.KeySize = defaults.KeySize;
  text.KeyCompressionType = defaults.KeyCompressionType;
  text.NoKeyStatistics = true;
  const int count = CountKeyFields(text, text.IndexName, context);
  text.KeyFieldCount = static_cast<uint8_t>(count);
  for (int i = 0; i < count; ++i) {
    const TKeyFieldCheck check = CheckKeyField(text.KeyFields[i], true, lookup);
    if (check.Result == TKeyFieldCheck::kNoField)
      RaiseForIndex(context, QORVAN_INVALIDIDXDESC, text.IndexName, std::to_string(text.KeyFields[i]));
    if (check.Result == TKeyFieldCheck::kWrongType)
      RaiseForIndex(context, QORVAN_SEARCHCOLREQD, text.IndexName, check.Field->FieldName);
  }
}

} // namespace

// Completes the definitions in place, so an error part way leaves the earlier ones already
// changed. Secondary positions above numberOfIndexes are not touched.
void CheckIndexDefinitions(int32_t indexPageSize, const std::vector<TFieldDefinition>& fields,
                           int numberOfIndexes, TIndexDefinitions& indexes, const TErrorContext& context) {
  const TFieldLookup lookup = LookupIn(fields);
  numberOfIndexes = std::clamp(numberOfIndexes, 0, static_cast<int>(kMaxSecondaryIndexes));
  CompletePrimary(indexes[kPrimaryIndexPos]);
  // The primary's own name has just been cleared, so errors are given the fixed name "Primary".
  CompleteKeyLayout(indexes[kPrimaryIndexPos], indexPageSize, lookup, "Primary", context);
  for (int pos = 1; pos <= numberOfIndexes; ++pos) {
    // The name is settled before the key layout, so that key errors carry the trimmed name.
    CheckSecondaryName(indexes, pos, numberOfIndexes, context);
    CompleteKeyLayout(indexes[pos], indexPageSize, lookup, indexes[pos].IndexName, context);
  }
  CompleteTextIndex(indexes[kTextIndexPos], lookup, context);
}

// Checks the single values first, then the fields, then the indexes. The index check relies on
// that order: it uses the page size for its key limit and the field definitions for its key sizes.
void CheckTableDefinition(int32_t localeID, bool encrypted, const std::string& password,
                          int32_t indexPageSize, int32_t blobBlockSize, std::vector<TFieldDefinition>& fields,
                          int numberOfIndexes, TIndexDefinitions& indexes, bool allowExpressionFields,
                          const TErrorContext& context) {
  if (encrypted) {
    // Blanks at the ends do not count towards the password length, so a password of blanks alone
    // is refused.
    const size_t length = TrimBlanks(password).size();
    if (length == 0 || length > kMaxTablePasswordLength)
      RaiseError(QORVAN_INVALIDPASSWORD, context);
  }
  // Locale 0 is accepted without asking whether it is installed.
  if (localeID != 0 && !IsLocaleInstalled(static_cast<uint32_t>(localeID)))
    RaiseError(QORVAN_CANNOTLOADLDDRV, context);
  if (fields.empty() || fields.size() > static_cast<size_t>(kMaxFieldCount))
    RaiseError(QORVAN_FLDLIMIT, context);
  if (indexPageSize < kMinIndexPageSize || indexPageSize > kMaxIndexPageSize)
    RaiseError(QORVAN_INDEXLIMIT, context);
  if (numberOfIndexes < 0 || numberOfIndexes > kMaxSecondaryIndexes)
    RaiseError(QORVAN_INDEXLIMIT, context);
  if (blobBlockSize < kMinBlobBlockSize || blobBlockSize > kMaxBlobBlockSize)
    RaiseError(QORVAN_BLOBLIMIT, context);
  CheckFieldDefinitions(true, fields, allowExpressionFields, context);
  CheckIndexDefinitions(indexPageSize, fields, numberOfIndexes, indexes, context);
}

// Adds up the key bytes of each index and picks the page size from the largest sum. Key fields of
// 200 and 60 bytes in a non-unique index give 201 + 61 + 4 = 266, which needs 8192.
int32_t GetMaxPageSize(const std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                       const TIndexDefinitions& indexes) {
  numberOfIndexes = std::clamp(numberOfIndexes, 0, static_cast<int>(kMaxSecondaryIndexes));
  int largest = 0;
  for (int pos = 0; pos <= numberOfIndexes; ++pos) {
    // A copy, since completing the primary must not change the caller's definitions.
    TIndexDefinition definition = indexes[pos];
    if (pos == kPrimaryIndexPos)
      CompletePrimary(definition);
    int sum = 0;
    // The first 0 ends the list here and a number that matches no field adds nothing; this
    // function raises no error of its own for a bad list.
    for (int i = 0; i < kMaxKeyFields && definition.KeyFields[i] != 0; ++i) {
      const uint16_t fieldNum = definition.KeyFields[i];
      if (fieldNum == kRecordIDField) {
        sum += 5;
        continue;
      }
      if (fieldNum == kRecordHashField) {
        sum += 17;
        continue;
      }
      for (const TFieldDefinition& field : fields)
        if (field.FieldNum == fieldNum) {
          // The size is worked out on a copy because the fields are read-only here.
          TFieldDefinition sized = field;
          CalcFieldDataSize(sized);
          sum += GetFieldKeySize(sized) + 1;
          break;
        }
    }
    if (!definition.KeyUnique)
      sum += 4;
    largest = std::max(largest, sum);
  }
  // The bounds are inclusive: 256 still gives 4096, 257 gives 8192 and 513 gives 16384.
  return largest <= 256 ? 4096 : largest <= 512 ? 8192 : 16384;
}

} // namespace qorvan
