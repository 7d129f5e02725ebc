// The data file's header check and repair: one walk over the definitions and the file's size that
// either raises at the first problem (CheckHeader) or logs every problem and optionally fixes it
// (RepairHeader).

#include "engine/os/error_codes.h"
#include "engine/runtime/char_set.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/locale_list.h"
#include "engine/storage/data_file.h"
#include "engine/storage/field_value_rules.h"

namespace qorvan {

namespace {

// Strips control characters as well as blanks at both ends. The cast keeps bytes from 128 up from
// comparing as negative and being stripped too. A name of nothing but blanks gives an empty
// string.
std::string TrimmedName(const std::string& name) {
  size_t first = 0, last = name.size();
  while (first < last && static_cast<uint8_t>(name[first]) <= ' ')
    ++first;
  while (last > first && static_cast<uint8_t>(name[last - 1]) <= ' ')
    --last;
  return name.substr(first, last - first);
}

bool HasLength(uint8_t dataType) {
  return dataType == dtString || dataType == dtBytes || dataType == dtVarBytes;
}

} // namespace

void TDataFile::CheckHeader() {
  // A locale of 0 is accepted without a look-up.
  if (FHeader.LocaleID != 0 && !TLocaleList::IsValidLocale(FHeader.LocaleID))
    Raise(QORVAN_CANNOTLOADLDDRV);
  CheckFields(nullptr, true);
}

bool TDataFile::RepairHeader(std::vector<std::string>& log, bool verifyOnly) {
  // The result tells whether problems were found, not whether any remain: it is false even when
  // all of them were fixed.
  const bool clean = CheckFields(&log, verifyOnly);
  // Done even when no problem was found, so a repair always leaves the header and the definitions
  // to be written.
  if (!verifyOnly) {
    FHeader.VersionNum = kTableVersion;
    FHeader.NextFreeRecord = 0; // the table repair rebuilds the free chain
    MarkHeaderDirty();
    FFieldsAreDirty = true;
  }
  return clean;
}

// With no log: raises 8961 at the first problem and changes nothing but DataSize and DataDecimals.
// With a log: records every problem and, unless verifyOnly, fixes what can be fixed.
bool TDataFile::CheckFields(std::vector<std::string>* log, bool verifyOnly) {
  const bool fix = log && !verifyOnly;
  bool clean = true;
  // Sizes and decimals are worked out again below, and a repair may rename and retype.
  NewDefinitionsStamp();
  // Per-field texts end in the table-header suffix; `tail` continues a text that carries a value.
  auto report = [&](const std::string& text, bool fixable, const std::string& tail = "") {
    clean = false;
    // Without a log the first problem ends the check here, so the fixes that follow a report run
    // only when there is a log.
    if (!log)
      Raise(QORVAN_HEADERCORRUPT);
    std::string line = text + " in table header" + tail;
    if (!verifyOnly)
      line += fixable ? ", error fixed" : ", error cannot be fixed";
    log->push_back(line);
  };
  auto reportFile = [&](const std::string& text) {
    clean = false;
    if (!log)
      Raise(QORVAN_HEADERCORRUPT);
    log->push_back(verifyOnly ? text : text + ", error fixed");
  };

  // The offset expected for the next stored field: fields must follow one another in order and
  // without gaps.
  int64_t offset = record_layout::kFirstField;
  int blobFields = 0;
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    TFieldDefinition& f = *FFieldDefinitions[i];
    const int position = static_cast<int>(i + 1);
    f.DataSize = FieldDataSize(f.DataType, f.SubType, f.Length);
    f.DataDecimals = f.Decimals;
    if (f.DataType == dtBlob)
      ++blobFields;

    if (TrimmedName(f.FieldName).empty()) {
      report("Invalid field name (blank) for field # " + std::to_string(position), true);
      if (fix)
        f.FieldName = "Repaired_Fld" + std::to_string(position);
    } else {
      // The first character is tested in upper case on a copy, so the stored name keeps its case.
      std::string upper = f.FieldName;
      UpperCaseLocale(0, upper);
      if (!IsIdentStartChar(upper[0])) {
        report("Invalid field name (first character) for field " + f.FieldName, true);
        if (fix)
          f.FieldName = ("_" + f.FieldName).substr(0, kMaxFieldNameLength);
      }
    }
    if (f.FieldName.size() > static_cast<size_t>(kMaxFieldNameLength)) {
      report("Invalid field name (too long) for field " + f.FieldName, true);
      if (fix)
        f.FieldName = f.FieldName.substr(0, kMaxFieldNameLength);
    }
    for (size_t j = 0; j < FFieldDefinitions.size(); ++j) {
      if (j == i || CompareTextIgnoreCase(TrimmedName(FFieldDefinitions[j]->FieldName), f.FieldName) != 0)
        continue;
      report("Invalid field name (duplicate) for field " + f.FieldName, true);
      if (fix)
        f.FieldName = (std::to_string(position) + f.FieldName).substr(0, kMaxFieldNameLength);
    }
    if (f.DataType == dtUnknown)
      report("Invalid field data type (Unknown) for field " + f.FieldName, false);
    if (HasLength(f.DataType)) {
      const uint16_t limit = f.DataType == dtString && f.SubType == stWideChar ? 256 : 512;
      if (f.Length > limit) {
        report("Invalid field length for field " + f.FieldName, true, " (" + std::to_string(f.Length) + ")");
        if (fix) {
          f.Length = limit;
          // Worked out again from the shortened length, because the offsets of all later fields
          // build on it.
          f.DataSize = FieldDataSize(f.DataType, f.SubType, f.Length);
        }
      }
      // Not fixable, since nothing here tells what the length should have been.
      if (f.Length == 0)
        report("Invalid field length for field " + f.FieldName, false, " (0)");
    } else if (f.Length != 0) {
      report("Invalid field length for field " + f.FieldName, true);
      if (fix)
        f.Length = 0;
    }
    // All three texts are judged by the field's data type, and a repair empties an invalid one
    // instead of correcting it.
    for (auto [text, label] : {std::pair{&f.Default, "default"}, std::pair{&f.Minimum, "minimum"},
                               std::pair{&f.Maximum, "maximum"}}) {
      if (IsValidDefaultValue(*text, f.DataType))
        continue;
      report(std::string("Invalid ") + label + " value for field " + f.FieldName, true);
      if (fix)
        text->clear();
    }
    if (f.DataType != dtBcd && f.Decimals != 0) {
      report("Invalid field decimals for field " + f.FieldName, true);
      if (fix)
        f.Decimals = f.DataDecimals = 0;
    }
    // An expression field takes no room in the record, so the expected offset stays for the field
    // after it. It still counts as a position, and the next field's number has to allow for it.
    if (f.ExpressionField)
      continue;
    if (f.Offset != offset) {
      report("Invalid field offset for field " + f.FieldName, true);
      if (fix)
        f.Offset = static_cast<uint16_t>(offset);
    }
    // The extra byte is the one ReadFieldDefinitions also allows for: a field of size 4 at offset
    // 40 puts the next one at 45.
    offset += f.DataSize + 1;
    if (f.FieldNum != position) {
      report("Invalid field number for field " + f.FieldName, true);
      if (fix)
        f.FieldNum = static_cast<uint16_t>(position);
    }
  }

  // Rounds up to a multiple of 8: 45 becomes 48, and 48 stays 48.
  const int64_t rounded = (offset + 7) / 8 * 8;
  if (rounded != FHeader.RecordLength) {
    reportFile("Invalid physical record length in table header");
    if (fix)
      FHeader.RecordLength =
          static_cast<uint16_t>(std::min<int64_t>(rounded, record_layout::kMaxRecordLength));
  }
  // After a repair this is the corrected length. When problems are only logged, the header may
  // still hold 0, and the computed length takes its place as the divisor below.
  const int64_t recordLength = FHeader.RecordLength != 0 ? FHeader.RecordLength : rounded;
  const int64_t headerSize = GetHeaderSize();
  int64_t fileSize = GetSize();
  if (!log) {
    // Opening: records past the header's count are a write that never finished (its journal is
    // gone or never existed); they are ignored and the next append overwrites them. Fewer records
    // than the header counts is damage.
    const int64_t records = static_cast<int64_t>(FHeader.NextEndingRecord) - 1;
    // With 10 records of 100 bytes counted, the file must reach 1000 bytes past the header: 1050
    // pass, 950 do not.
    if (records < 0 || fileSize < headerSize + records * recordLength)
      reportFile("Physical record count not correct");
    if (FHeader.NextFreeRecord < 0 || FHeader.NextFreeRecord > records)
      reportFile("Invalid next free record pointer");
    // Without a log the check ends here; record alignment and the BLOB field count are examined
    // only for a log.
    return clean;
  }
  if (fileSize > headerSize && (fileSize - headerSize) % recordLength != 0) {
    reportFile("Physical records not aligned on even record size boundaries");
    if (fix) {
      // The incomplete record at the end is cut off: with records of 100 bytes and 1030 bytes
      // after the header, 30 go. The seek counts back from the end of the file, and the empty
      // write ends the file there.
      const int64_t remainder = (fileSize - headerSize) % recordLength;
      PrepareWrite(fileSize - remainder, remainder);
      {
        TFileSectionGuard guard(*this);
        Seek(-remainder, 2);
        Write(nullptr, 0);
      }
      if (DataTable().ForceBufferFlush() && !Flush())
        Raise(QORVAN_WRITEERR);
      // The size was read before the cut and has to follow it, as the record count below is taken
      // from it.
      fileSize -= remainder;
    }
  }
  // Here the file decides and the header follows: 10 whole records make NextEndingRecord 11. A
  // file no longer than its header holds none.
  const int64_t records = fileSize > headerSize ? (fileSize - headerSize) / recordLength : 0;
  if (FHeader.NextEndingRecord != records + 1) {
    reportFile("Physical record count not correct");
    if (fix)
      FHeader.NextEndingRecord = static_cast<int32_t>(records + 1);
  }
  // The chain may start at any record present, and 0 means that it is empty.
  if (FHeader.NextFreeRecord < 0 || FHeader.NextFreeRecord > records) {
    reportFile("Invalid next free record pointer");
    if (fix)
      FHeader.NextFreeRecord = 0;
  }
  if (log && FHeader.BlobFieldCount != blobFields) {
    reportFile("Invalid BLOB field count in table header");
    if (fix)
      FHeader.BlobFieldCount = static_cast<uint16_t>(blobFields);
  }
  return clean;
}

} // namespace qorvan
