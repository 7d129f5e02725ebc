/*
 * Walks a dataset for a report and turns its fields into TReportValue. First and Next move the
 * dataset and keep a bookmark of each newly reached row, which MoveToRow uses to go back. Field
 * look-ups are cached by name or by number and checked again at each use. A read first tries to
 * decode the native bytes directly and otherwise uses the field's own conversions. First also
 * notes the starting position and disables the dataset's controls, both of which the destructor
 * puts back.
 */
#include "platform/report/report_dataset_pipeline.h"

#include "engine/runtime/best_effort.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/cp1252.h"
#include "platform/data/field_codec.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace platform {

namespace {

bool IsNumberField(TFieldType type) {
  switch (type) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftFloat:
  case ftCurrency:
  case ftBCD:
  case ftAutoInc:
  case ftLargeint:
  case ftFMTBcd:
  case ftLongWord:
  case ftShortint:
  case ftByte:
  case ftExtended:
  case ftSingle:
    return true;
  default:
    return false;
  }
}

// The value of a plain column read from its native bytes in one call, without the conversions of the
// field's readers, written over `value`; false for a field this does not cover (calculated, BLOB, BCD,
// currency and rarer types), which the field's readers then give. The bytes are read in place from
// `slot` (its null byte, then `slotSize` value bytes) when given, else copied out by the field.
bool FastReportValue(const TField& field, bool displayText, TReportValue& value, const uint8_t* slot,
                     int slotSize) {
  if (field.FieldKind() != TFieldKind::fkData)
    return false;
  const TFieldType type = field.DataType();
  switch (type) {
  case ftSmallint:
  case ftWord:
  case ftInteger:
  case ftAutoInc:
  case ftLargeint:
  case ftFloat:
  case ftBoolean:
  case ftDate:
  case ftDateTime:
  case ftTimeStamp:
  case ftString:
  case ftFixedChar:
  case ftWideString:
    break;
  default:
    return false;
  }
  const int size = NativeDataSize(type, field.Size());
  uint8_t small[256];
  std::vector<uint8_t> large;
  const uint8_t* native = small;
  bool present = false;
  // The slot is read in place only if it has room for the type's whole native size; otherwise the
  // field copies its value into a local buffer.
  if (slot != nullptr && slotSize >= size) {
    present = slot[0] != 0;
    native = slot + 1;
  } else {
    if (size > static_cast<int>(sizeof small)) {
      large.resize(static_cast<size_t>(size));
      native = large.data();
    }
    // `native` points to one of the two local buffers here, never into a record, so casting its
    // const away is allowed.
    present = field.GetData(const_cast<uint8_t*>(native));
  }
  // The caller may reuse `value` from row to row, so what the last read left is cleared; Kind is
  // set on each path below.
  value.Number = 0;
  value.Boolean = false;
  value.Text.clear();
  if (!present) {
    value.Kind = TReportValue::TKind::Null;
    return true;
  }
  // A number's display text is the field's own unless only its digits would be written.
  const bool plainText = !field.OnGetText && field.DisplayFormat().empty();
  // `whole` carries an integer's exact digits beside its double: 9007199254740993 becomes
  // 9007199254740992 in Number, while the plain text still ends in 3.
  auto number = [&](double n, int64_t whole, bool integral) {
    value.Kind = TReportValue::TKind::Number;
    value.Number = n;
    if (!displayText)
      return;
    if (integral && plainText) {
      // The longest 64-bit integer takes 20 characters with its sign, so the digits fit.
      char digits[24];
      const auto written = std::to_chars(digits, digits + sizeof digits, whole);
      value.Text.assign(digits, written.ptr);
    } else {
      value.Text = field.DisplayText();
    }
  };
  switch (type) {
  case ftSmallint:
    number(qorvan::GetInt16(native), qorvan::GetInt16(native), true);
    break;
  case ftWord:
    number(qorvan::GetFixed16(native), qorvan::GetFixed16(native), true);
    break;
  case ftInteger:
  case ftAutoInc:
    number(qorvan::GetInt32(native), qorvan::GetInt32(native), true);
    break;
  case ftLargeint:
    number(static_cast<double>(qorvan::GetInt64(native)), qorvan::GetInt64(native), true);
    break;
  case ftFloat:
    number(qorvan::GetDouble(native), 0, false);
    break;
  case ftBoolean:
    value.Kind = TReportValue::TKind::Boolean;
    // A native Boolean is read as two bytes, and any non-zero value counts as True.
    value.Boolean = qorvan::GetFixed16(native) != 0;
    value.Text = value.Boolean ? "True" : "False";
    break;
  case ftDate:
    value.Kind = TReportValue::TKind::Date;
    value.Number = NativeDateToDateTime(qorvan::GetInt32(native));
    break;
  case ftDateTime:
  case ftTimeStamp:
    value.Kind = TReportValue::TKind::Date;
    value.Number = NativeDateTimeToDateTime(qorvan::GetDouble(native));
    break;
  default: {
    const char* text = reinterpret_cast<const char*>(native);
    // The text ends at its first zero byte or at the field's size, so one that fills the field
    // needs no terminator.
    const std::string_view stored(text, strnlen(text, static_cast<size_t>(field.Size())));
    value.Kind = TReportValue::TKind::Text;
    // Plain ASCII is the same in UTF-8.
    if (std::all_of(stored.begin(), stored.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
      value.Text.assign(stored);
    else
      value.Text = qorvan::Cp1252ToUtf8(stored);
    break;
  }
  }
  return true;
}

} // namespace

void ReadReportValue(const TField& field, bool displayText, TReportValue& value) {
  ReadReportValueAt(field, displayText, value, nullptr, 0);
}

void ReadReportValueAt(const TField& field, bool displayText, TReportValue& value, const uint8_t* slot,
                       int slotSize) {
  if (FastReportValue(field, displayText, value, slot, slotSize))
    return;
  // Reached only by fields the direct read declined, such as calculated, currency or BCD ones.
  // Null is settled first, so the conversions below see only fields that have a value.
  if (field.IsNull()) {
    value = TReportValue();
    return;
  }
  const TFieldType type = field.DataType();
  if (IsNumberField(type))
    value = TReportValue::OfNumber(field.AsFloat(), displayText ? field.DisplayText() : std::string());
  else if (type == ftDate || type == ftDateTime || type == ftTimeStamp)
    value = TReportValue::OfDate(field.AsDateTime());
  else if (type == ftBoolean)
    value = TReportValue::OfBoolean(field.AsBoolean());
  else
    value = TReportValue::OfText(field.AsString());
}

TReportValue ReportValueOf(const TField& field, bool displayText) {
  TReportValue value;
  ReadReportValue(field, displayText, value);
  return value;
}

TDataSetPipeline::TDataSetPipeline(TDataSource& source) {
  FLink.SetDataSource(&source);
}

TDataSetPipeline::~TDataSetPipeline() {
  // The dataset stays where the report left it.
  qorvan::BestEffortCleanup([&] {
    // The bookmark is checked before use because its row may be gone by now. The move comes before
    // EnableControls, so that the controls do not follow it, and they are enabled only if First
    // disabled them.
    TDataSet* dataSet = FLink.DataSet();
    if (dataSet != nullptr && dataSet->Active() && !FStart.empty() && dataSet->BookmarkValid(FStart))
      dataSet->GotoBookmark(FStart);
    if (dataSet != nullptr && FControlsHeld)
      dataSet->EnableControls();
  });
}

TDataSet& TDataSetPipeline::DataSet() const {
  TDataSet* dataSet = FLink.DataSet();
  if (dataSet == nullptr || !dataSet->Active())
    throw std::logic_error("the report's data source has no open dataset");
  return *dataSet;
}

void TDataSetPipeline::First() {
  TDataSet& dataSet = DataSet();
  // Only the first call notes the position and disables the controls; on a later pass the dataset
  // stands where the previous pass left it, not where the user had it. An empty dataset leaves
  // FStart empty, and the destructor then skips the move back.
  if (!FControlsHeld) {
    FStart = dataSet.IsEmpty() ? TBookmark() : dataSet.GetBookmark();
    dataSet.DisableControls();
    FControlsHeld = true;
  }
  dataSet.First();
  // A new FMove outdates every value FieldValue has cached without touching the cache itself.
  ++FMove;
  FMarks.clear();
  FMarkEnds.clear();
  FRow = 0;
  if (!dataSet.Eof())
    KeepMark(dataSet.GetBookmark());
}

void TDataSetPipeline::Next() {
  TDataSet& dataSet = DataSet();
  dataSet.Next();
  ++FMove;
  ++FRow;
  // A mark is kept only for a row reached for the first time. With 10 marks kept, Next after
  // MoveToRow(2) makes FRow 3, which is not 10, so nothing is added twice.
  if (!dataSet.Eof() && static_cast<size_t>(FRow) == FMarkEnds.size())
    KeepMark(dataSet.GetBookmark());
}

bool TDataSetPipeline::Eof() const {
  return DataSet().Eof();
}

// Bookmarks lie end to end in FMarks, and FMarkEnds holds where each one stops. Two bookmarks of 8
// bytes give ends {8, 16}, so row 1 is bytes 8 up to but not including 16.
void TDataSetPipeline::KeepMark(const TBookmark& mark) {
  FMarks.insert(FMarks.end(), mark.begin(), mark.end());
  FMarkEnds.push_back(FMarks.size());
}

// Rows count from 0, and only those reached since the last First can be revisited, because First
// discards the marks.
void TDataSetPipeline::MoveToRow(int rowNumber) {
  if (rowNumber < 0 || static_cast<size_t>(rowNumber) >= FMarkEnds.size())
    throw std::out_of_range("the report moved to a row it has not read");
  const size_t row = static_cast<size_t>(rowNumber);
  const size_t begin = row == 0 ? 0 : FMarkEnds[row - 1];
  DataSet().GotoBookmark(TBookmark(FMarks.begin() + static_cast<std::ptrdiff_t>(begin),
                                   FMarks.begin() + static_cast<std::ptrdiff_t>(FMarkEnds[row])));
  ++FMove;
  FRow = rowNumber;
}

TDataSetPipeline::TFoundField& TDataSetPipeline::Find(const std::string& fieldName,
                                                      TFoundField& found) const {
  const TFields& fields = DataSet().Fields();
  // The cached pointer is only compared with the field now at its index, not followed, so an entry
  // outlived by its field leads to a new look-up. The count is tested first to keep the index in
  // range.
  if (found.Field != nullptr && found.Index < fields.Count() && &fields[found.Index] == found.Field)
    return found;
  const TField* field = fields.FindField(fieldName);
  if (field == nullptr) {
    found = TFoundField();
    throw std::invalid_argument("the report's data has no field '" + fieldName + "'");
  }
  found = TFoundField();
  found.Index = fields.IndexOf(field);
  found.Field = field;
  found.InSlot = DataSet().RecordSlot(*field, found.Slot);
  return found;
}

TDataSetPipeline::TFoundField& TDataSetPipeline::Found(const std::string& fieldName) const {
  try {
    // FFound[fieldName] creates the entry before the look-up, so an unknown name has to be erased
    // again before the exception goes on.
    return Find(fieldName, FFound[fieldName]);
  } catch (const std::invalid_argument&) {
    FFound.erase(fieldName);
    throw;
  }
}

// The number is the name's position in FNumbered, and asking again for the same name gives the
// same number. The name is not checked against the data here: an unknown one raises
// std::invalid_argument when it is read.
int TDataSetPipeline::FieldNumber(const std::string& fieldName) const {
  for (size_t i = 0; i < FNumbered.size(); ++i)
    if (FNumbered[i].first == fieldName)
      return static_cast<int>(i);
  FNumbered.emplace_back(fieldName, TFoundField());
  return static_cast<int>(FNumbered.size()) - 1;
}

TReportValue TDataSetPipeline::FieldValueAt(int number, bool displayText) const {
  auto& [fieldName, found] = FNumbered.at(static_cast<size_t>(number));
  return ReportValueOf(*Find(fieldName, found).Field, displayText);
}

void TDataSetPipeline::ReadFieldAt(int number, bool displayText, TReportValue& value) const {
  auto& [fieldName, found] = FNumbered.at(static_cast<size_t>(number));
  const TField& field = *Find(fieldName, found).Field;
  // Straight out of the current record where the dataset says the value sits.
  const uint8_t* record = found.InSlot ? DataSet().BrowsedRecord() : nullptr;
  // The slot's offset leads to the null byte, with the value right after it. Without a record the
  // null pointer makes the field supply its bytes itself.
  ReadReportValueAt(field, displayText, value, record != nullptr ? record + found.Slot.Offset : nullptr,
                    found.Slot.Size);
}

TReportValue TDataSetPipeline::FieldValue(const std::string& fieldName) const {
  TFoundField& found = Found(fieldName);
  // The value is read once per position: repeated requests for a name between two moves return the
  // cached copy.
  if (found.Move != FMove) {
    found.Value = ReportValueOf(*found.Field);
    found.Move = FMove;
  }
  return found.Value;
}

} // namespace platform
