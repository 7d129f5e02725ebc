// Checking and repairing the index file's header and definitions.

#include "engine/index/index_file.h"
#include "engine/index/index_page.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/text_routines.h"

#include <algorithm>

namespace qorvan {

namespace {

// Slots 0 and 31 fall outside this range because the primary and full-text definitions keep rules
// of their own.
bool IsSecondary(int indexPos) {
  return indexPos >= 1 && indexPos <= kMaxSecondaryIndexes;
}

} // namespace

// ---- CheckHeader ----

void TIndexFile::CheckHeader() {
  // The pages the header counts must be in the file: a later read of one would come up short.
  const int64_t size = GetSize();
  // Integer division counts whole pages only, so a partial page at the end of the file does not
  // count. With 4,096-byte pages, 10,000 bytes after the header block make 2 pages. A file no
  // longer than the header block has 0.
  const int64_t pages = size > kIndexFileHeaderSize ? (size - kIndexFileHeaderSize) / FIndexPageSize : 0;
  // NextEndingPage is one past the last page in use. With 2 whole pages in the file, 3 passes and
  // 4 raises; a file holding more pages than the header counts is accepted.
  if (FHeader.NextEndingPage < 1 || FHeader.NextEndingPage - 1 > pages)
    Raise(QORVAN_HEADERCORRUPT);
  if (!PageNumberValid(FHeader.NextFreePage))
    Raise(QORVAN_HEADERCORRUPT);
  // IndexCount leaves out the primary index, so a count of 3 checks positions 0 to 3. The cap at
  // 30 keeps the loop off slot 31, which is checked separately whatever the count says.
  const int last = std::min<int>(FHeader.IndexCount, kMaxSecondaryIndexes);
  for (int pos = 0; pos <= last; ++pos)
    CheckDefinition(pos);
  CheckDefinition(kTextIndexPos);
}

// Raises at the first broken rule and changes nothing. The name rules depend on the kind of index;
// the key field walk comes before the size tests because they need the byte total it adds up.
void TIndexFile::CheckDefinition(int indexPos) {
  const TIndexDefinition& definition = FIndexDefinitions[indexPos];
  const bool textIndex = indexPos == kTextIndexPos;
  if (IsSecondary(indexPos)) {
    if (definition.IndexName.empty() || !IsIndexNameStart(definition.IndexName[0]) ||
        definition.IndexNameLength > kMaxIndexNameLength)
      Raise(QORVAN_HEADERCORRUPT);
    for (int other = 1; other <= FHeader.IndexCount; ++other)
      if (other != indexPos && SameIndexName(FIndexDefinitions[other].IndexName, definition.IndexName))
        Raise(QORVAN_HEADERCORRUPT);
  } else if (indexPos == kPrimaryIndexPos) {
    // A zero first field number means the primary index has no key at all.
    if (!definition.IndexName.empty() || !definition.KeyUnique || definition.KeyFields[0] == 0)
      Raise(QORVAN_HEADERCORRUPT);
  } else {
    // The full-text definition has one fixed shape. Its 68 bytes are the 3-byte prefix, 61-byte
    // word and 4-byte suffix that the key comparison expects.
    if (CompareTextIgnoreCase(definition.IndexName, "Sys Text") != 0 || definition.KeySize != 68 ||
        definition.KeyCompressionType != kcFull || !definition.NoKeyStatistics)
      Raise(QORVAN_HEADERCORRUPT);
  }
  if (definition.KeyFieldCount > kMaxKeyFields || (!textIndex && definition.KeyFieldCount < 1))
    Raise(QORVAN_HEADERCORRUPT);

  int bytes = 0;
  for (int i = 0; i < kMaxKeyFields; ++i) {
    const uint16_t fieldNum = definition.KeyFields[i];
    // Zero ends the list, but a zero directly before another field number is a hole. {3, 5, 0, 0}
    // ends after two fields, while {3, 0, 5} raises. The test for the last slot comes first so
    // that the look ahead stays inside the array.
    if (fieldNum == 0) {
      if (i + 1 == kMaxKeyFields || definition.KeyFields[i + 1] == 0)
        break;
      Raise(QORVAN_HEADERCORRUPT);
    }
    const TKeyFieldCheck check = CheckKeyField(fieldNum, textIndex, FFieldLookup);
    if (check.Result != TKeyFieldCheck::kOk)
      Raise(QORVAN_HEADERCORRUPT);
    bytes += check.Bytes;
  }
  if (!textIndex && (bytes < 1 || bytes > MaxKeyFieldBytes(FIndexPageSize)))
    Raise(QORVAN_HEADERCORRUPT);
  // Key buffers are sized from the stored key size: it must be what the key fields make (plus the
  // record number of a non-unique key) and never more than the largest key.
  if (!textIndex &&
      (definition.KeySize > kMaxIndexKeySize || definition.KeySize != bytes + (definition.KeyUnique ? 0 : 4)))
    Raise(QORVAN_HEADERCORRUPT);
  if (!PageNumberValid(FHeader.RootPages[indexPos]) || !PageNumberValid(FHeader.DataRootPages[indexPos]))
    Raise(QORVAN_HEADERCORRUPT);
}

// ---- RepairHeader ----

bool TIndexFile::RepairHeader(std::vector<std::string>& log, bool verifyOnly) {
  // Stays false once a problem has been found, even if it is then fixed: the result tells how the
  // header was found, not how it was left.
  bool clean = true;
  if (!PageNumberValid(FHeader.NextFreePage)) {
    clean = false;
    log.push_back(verifyOnly ? "Invalid free index page pointer"
                             : "Invalid free index page pointer, error fixed");
  }
  const int last = std::min<int>(FHeader.IndexCount, kMaxSecondaryIndexes);
  for (int pos = 0; pos <= last; ++pos)
    RepairDefinition(pos, log, verifyOnly, clean);
  RepairDefinition(kTextIndexPos, log, verifyOnly, clean);
  if (verifyOnly) {
    // RepairDefinition marks an index for removal in a verify run too. Clearing the marks keeps a
    // run that must change nothing from leaving them in the definitions.
    for (TIndexDefinition& definition : FIndexDefinitions)
      definition.RemoveIndex = false;
    return clean;
  }
  // Deleting from the highest position down means that a removal cannot shift a marked definition
  // that is still waiting. Slot 31 needs no visit, as RepairDefinition never marks the full-text
  // index.
  for (int pos = last; pos >= 0; --pos)
    if (FIndexDefinitions[pos].RemoveIndex)
      DeleteIndex(static_cast<uint8_t>(pos), true);
  // Reached in every fixing run, also when nothing was wrong, so the header always counts as
  // changed afterwards.
  FHeader.VersionNum = kTableVersion;
  FHeader.IsDirty = true;
  FIndexesAreDirty = true;
  return clean;
}

// Applies the rules of CheckDefinition, but goes on after a problem so that the log lists all it
// finds. It only ever clears clean, which lets the caller pass one flag through all definitions.
void TIndexFile::RepairDefinition(int indexPos, std::vector<std::string>& log, bool verifyOnly, bool& clean) {
  TIndexDefinition& definition = FIndexDefinitions[indexPos];
  // The mark is also a byte of the stored definition, so an old one must not decide a deletion in
  // this run.
  definition.RemoveIndex = false;
  const std::string fixed = verifyOnly ? "" : ", error fixed";
  auto report = [&](const std::string& text) {
    clean = false;
    log.push_back(text + fixed);
  };
  const bool textIndex = indexPos == kTextIndexPos;

  if (IsSecondary(indexPos)) {
    // Trimming makes a name of blanks count as empty. Only this test uses the trimmed copy; the
    // definition keeps its own text.
    const std::string name(TrimBlanks(definition.IndexName));
    if (name.empty() || !IsIndexNameStart(name[0])) {
      report("Invalid index name for index " + definition.IndexName);
      if (!verifyOnly) {
        // The underscore gives the name a new first character. The cut keeps it within 60, so a
        // 60-character name loses its last character.
        definition.IndexName = ("_" + definition.IndexName).substr(0, kMaxIndexNameLength);
        definition.IndexNameLength = static_cast<uint8_t>(definition.IndexName.size());
      }
    }
    // A name rewritten just above already has a matching length and passes here.
    if (definition.IndexNameLength > kMaxIndexNameLength) {
      report("Invalid index name (too long) for index " + definition.IndexName);
      if (!verifyOnly)
        definition.IndexNameLength = static_cast<uint8_t>(definition.IndexName.size());
    }
    for (int other = 1; other <= FHeader.IndexCount; ++other) {
      if (other == indexPos || !SameIndexName(FIndexDefinitions[other].IndexName, definition.IndexName))
        continue;
      // With two indexes both named A, a fixing run renames the first to _A, and the second then
      // finds no match. A verify run renames nothing and reports both.
      report("Duplicate index name for index " + definition.IndexName);
      if (!verifyOnly) {
        definition.IndexName = ("_" + definition.IndexName).substr(0, kMaxIndexNameLength);
        definition.IndexNameLength = static_cast<uint8_t>(definition.IndexName.size());
      }
      break;
    }
  } else if (indexPos == kPrimaryIndexPos) {
    if (!definition.IndexName.empty() || !definition.KeyUnique || definition.KeyFields[0] == 0) {
      report("Invalid primary index definition");
      if (!verifyOnly) {
        definition.IndexName.clear();
        definition.IndexNameLength = 0;
        definition.KeyUnique = true;
        // Only a missing key calls for the whole automatic definition. Otherwise the key fields
        // are kept and just the name and uniqueness are put right.
        if (definition.KeyFields[0] == 0)
          definition = AutoPrimaryIndexDefinition();
      }
    }
  } else if (CompareTextIgnoreCase(definition.IndexName, "Sys Text") != 0 || definition.KeySize != 68 ||
             definition.KeyCompressionType != kcFull || !definition.NoKeyStatistics) {
    report("Invalid index definition for index " + definition.IndexName);
    if (!verifyOnly) {
      // Only the properties tested above are reset; the list of text fields is left for the walk
      // below.
      definition.IndexName = "Sys Text";
      definition.IndexNameLength = 8;
      definition.KeySize = 68;
      definition.KeyCompressionType = kcFull;
      definition.NoKeyStatistics = true;
    }
  }

  int bytes = 0;
  int walked = 0;
  // Must run before the size and count tests, which judge the definition by the fields that pass
  // the walk.
  RepairKeyFields(indexPos, log, verifyOnly, clean, bytes, walked);

  if (!textIndex) {
    if (bytes == 0 || bytes > MaxKeyFieldBytes(FIndexPageSize)) {
      clean = false;
      log.push_back("Invalid key size of " + std::to_string(bytes) + " for index " + definition.IndexName +
                    (verifyOnly ? "" : ", error fixed and index removed"));
      // No size can be corrected for an index without usable fields or with too wide a key, so it
      // is only marked here. RepairHeader deletes it after all definitions have been walked, while
      // positions still hold.
      definition.RemoveIndex = true;
    } else {
      // A non-unique key ends with the 4-byte record ID: fields of 9 bytes give 13, or 9 when the
      // key is unique.
      const int expected = bytes + (definition.KeyUnique ? 0 : 4);
      if (definition.KeySize != expected) {
        report("Invalid key size of " + std::to_string(definition.KeySize) + " for index " +
               definition.IndexName);
        if (!verifyOnly)
          definition.KeySize = static_cast<uint16_t>(expected);
      }
    }
  }
  // If field 9 is unknown, {3, 9, 5} gives a walked count of 2 against a stored 3. A verify run
  // therefore reports this as well as the bad field.
  if (definition.KeyFieldCount != walked) {
    report("Invalid key field count of " + std::to_string(definition.KeyFieldCount) + " for index " +
           definition.IndexName);
    if (!verifyOnly)
      definition.KeyFieldCount = static_cast<uint8_t>(walked);
  }
  if (!PageNumberValid(FHeader.RootPages[indexPos]))
    report("Invalid root page pointer for index " + definition.IndexName);
  if (!PageNumberValid(FHeader.DataRootPages[indexPos]))
    report("Invalid data root page pointer for index " + definition.IndexName);
}

// Walks the key field list: a hole, a number that is no field of the table or a field of the wrong
// type is reported and, when fixing, removed (the later entries move down and the walk stays put).
void TIndexFile::RepairKeyFields(int indexPos, std::vector<std::string>& log, bool verifyOnly, bool& clean,
                                 int& bytes, int& walked) {
  TIndexDefinition& definition = FIndexDefinitions[indexPos];
  const bool textIndex = indexPos == kTextIndexPos;
  // The descending flags move together with the field numbers; otherwise the later fields would
  // take on their neighbours' sort direction.
  auto removeAt = [&](int i) {
    for (int j = i; j + 1 < kMaxKeyFields; ++j) {
      definition.KeyFields[j] = definition.KeyFields[j + 1];
      definition.KeyDescendingFields[j] = definition.KeyDescendingFields[j + 1];
    }
    definition.KeyFields[kMaxKeyFields - 1] = 0;
    definition.KeyDescendingFields[kMaxKeyFields - 1] = false;
  };
  const std::string removed = verifyOnly ? "" : ", error fixed and field removed from index";
  // The step is made in the body, because after a removal slot i holds the next entry, still
  // unchecked. The walk ends even so, as each removal brings a zero in at the end.
  for (int i = 0; i < kMaxKeyFields;) {
    const uint16_t fieldNum = definition.KeyFields[i];
    std::string problem;
    TKeyFieldCheck check;
    if (fieldNum == 0) {
      if (i + 1 == kMaxKeyFields || definition.KeyFields[i + 1] == 0)
        break;
      problem = "Invalid field number " + std::to_string(fieldNum) + " in index " + definition.IndexName;
    } else {
      check = CheckKeyField(fieldNum, textIndex, FFieldLookup);
      if (check.Result == TKeyFieldCheck::kNoField)
        problem = "Invalid field number " + std::to_string(fieldNum) + " in index " + definition.IndexName;
      else if (check.Result == TKeyFieldCheck::kWrongType)
        problem = "Invalid field type " +
                  DataTypeSQLName(check.Field->DataType, check.Field->SubType, check.Field->DataSize,
                                  check.Field->DataDecimals) +
                  " in index " + definition.IndexName;
    }
    // Only good fields add to the totals, so both kinds of run judge size and count by the same
    // set of fields.
    if (problem.empty()) {
      bytes += check.Bytes;
      ++walked;
      ++i;
      continue;
    }
    clean = false;
    log.push_back(problem + removed);
    if (verifyOnly)
      ++i;
    else
      removeAt(i);
  }
}

} // namespace qorvan
