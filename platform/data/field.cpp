/*
 * Reads and writes one dataset column as typed values, and keeps the owning list of such columns.
 * The typed getters go through Value, which decodes the native buffer or a BLOB stream into a
 * variant; the typed setters wrap their argument and go through SetValue, which encodes it and
 * passes it to the dataset. Display and edit text take a separate route through GetText and
 * SetText, where an assigned event handler replaces the default conversion. Nothing is cached
 * here: each read asks the dataset again, so the result follows the dataset's current state.
 */
#include "platform/data/field.h"

#include "platform/data/dataset.h"
#include "platform/data/db_error.h"
#include "platform/data/field_codec.h"
#include "platform/data/number_format.h"
#include "platform/data/streams.h"
#include "platform/data/value_text.h"

#include "engine/runtime/cp1252.h"

#include <vector>

namespace platform {

TField::TField(TDataSet* dataSet, std::string fieldName, TFieldType dataType, int size, TFieldKind kind)
    : FDataSet(dataSet), FFieldName(std::move(fieldName)), FDataType(dataType), FSize(size),
      FFieldKind(kind) {
}

const TFormatSettings& TField::Settings() const {
  return FDataSet != nullptr ? FDataSet->FormatSettings() : DefaultFormatSettings();
}

int TField::Index() const {
  // -1 stands both for a field without a dataset and for one that is not in its dataset's list.
  return FDataSet != nullptr ? FDataSet->Fields().IndexOf(this) : -1;
}

int TField::DataSize() const {
  return NativeDataSize(FDataType, FSize);
}

int TField::DisplayWidth() const {
  if (FDisplayWidth > 0) {
    return FDisplayWidth;
  }
  if (IsStringFieldType(FDataType)) {
    return FSize;
  }
  return 10;
}

TAlignment TField::Alignment() const {
  // The separate flag is needed because FAlignment starts as left-justified, which could not be
  // told from a deliberate choice of left for a number field.
  if (FAlignmentSet) {
    return FAlignment;
  }
  switch (FDataType) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftAutoInc:
  case ftLargeint:
  case ftFloat:
  case ftCurrency:
  case ftBCD:
    return TAlignment::taRightJustify;
  default:
    return TAlignment::taLeftJustify;
  }
}

bool TField::CanModify() const {
  // Calculated and lookup fields accept values only while the dataset is in dsCalcFields; data and
  // internally calculated fields do not need that state.
  return !FReadOnly && FDataSet != nullptr && FDataSet->CanModify() &&
         (FFieldKind == TFieldKind::fkData || FFieldKind == TFieldKind::fkInternalCalc ||
          FDataSet->State() == TDataSetState::dsCalcFields);
}

bool TField::GetData(void* buffer) const {
  if (FDataSet == nullptr) {
    return false;
  }
  return FDataSet->GetFieldData(const_cast<TField&>(*this), buffer);
}

void TField::SetData(const void* buffer) {
  // Without a dataset there is nowhere to store the value, so the field reports itself as not
  // modifiable.
  if (FDataSet == nullptr) {
    DatabaseErrorFmt(msg::FieldReadOnly, FFieldName);
  }
  FDataSet->SetFieldData(*this, buffer);
}

bool TField::IsNull() const {
  // For a BLOB, null and empty are the same thing: a stream of size 0.
  if (IsBlob()) {
    return FDataSet == nullptr ||
           FDataSet->CreateBlobStream(const_cast<TField&>(*this), TBlobStreamMode::bmRead)->Size() == 0;
  }
  // At least one byte is allocated so that the buffer pointer stays usable when DataSize is 0. The
  // bytes read are dropped; only GetData's answer counts.
  std::vector<uint8_t> scratch(static_cast<size_t>(std::max(DataSize(), 1)));
  return !GetData(scratch.data());
}

void TField::Clear() {
  if (IsBlob()) {
    // The stream is opened for writing and released with nothing written, so clearing relies on
    // write mode starting from an empty value.
    FDataSet->CreateBlobStream(*this, TBlobStreamMode::bmWrite);
    return;
  }
  SetData(nullptr);
}

TVariant TField::Value() const {
  if (IsBlob()) {
    if (FDataSet == nullptr) {
      return TVariant::Null();
    }
    std::string bytes =
        FDataSet->CreateBlobStream(const_cast<TField&>(*this), TBlobStreamMode::bmRead)->ReadAll();
    if (bytes.empty()) {
      return TVariant::Null();
    }
    // These text types are stored as Windows-1252 and leave here as UTF-8; the remaining BLOB
    // types are returned as raw bytes.
    if (FDataType == ftMemo || FDataType == ftFmtMemo || FDataType == ftWideMemo || FDataType == ftOraClob) {
      return TVariant(qorvan::Cp1252ToUtf8(bytes));
    }
    return TVariant::Bytes(std::move(bytes));
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(DataSize(), 1)), 0);
  if (!GetData(buffer.data())) {
    return TVariant::Null();
  }
  return DecodeNative(FDataType, FSize, buffer.data());
}

void TField::SetValue(const TVariant& value) {
  if (value.IsClear()) {
    Clear();
    return;
  }
  if (IsBlob()) {
    // Mirrors Value: a byte variant is stored unchanged, while everything else is turned into text
    // and then into Windows-1252.
    std::string bytes = value.Type() == TVarType::varBytes ? value.RawBytes()
                                                           : qorvan::Utf8ToCp1252(value.AsString(Settings()));
    auto stream = FDataSet->CreateBlobStream(*this, TBlobStreamMode::bmWrite);
    stream->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    return;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(DataSize(), 1)), 0);
  // Encoding is finished before SetData is called, so a value that makes it throw leaves the
  // record as it was.
  EncodeNative(FDataType, FSize, value, buffer.data(), Settings(), FFieldName);
  SetData(buffer.data());
}

std::string TField::AsString() const {
  TVariant v = Value();
  if (v.IsNull()) {
    return {};
  }
  if (v.Type() == TVarType::varBytes && IsStringFieldType(FDataType) == false) {
    return qorvan::Cp1252ToUtf8(v.RawBytes());
  }
  // A date variant does not say which part matters, so the field type picks date only, time only
  // or both.
  if (v.Type() == TVarType::varDate) {
    switch (FDataType) {
    case ftDate:
      return DateToText(v.AsDateTime(), Settings());
    case ftTime:
      return TimeToText(v.AsDateTime(), Settings());
    default:
      return DateTimeToText(v.AsDateTime(), Settings());
    }
  }
  return v.AsString(Settings());
}

void TField::SetAsString(const std::string& value) {
  // An empty text is null for every field but a BLOB, which stores it as an empty value.
  if (value.empty() && !IsBlob()) {
    Clear();
    return;
  }
  // The text is parsed before SetValue runs, so a parser that throws leaves the old value in
  // place.
  switch (FDataType) {
  case ftDate:
    SetValue(TVariant::Date(TextToDate(value, Settings())));
    return;
  case ftTime:
    SetValue(TVariant::Date(TextToTime(value, Settings())));
    return;
  case ftDateTime:
  case ftTimeStamp:
    SetValue(TVariant::Date(TextToDateTime(value, Settings())));
    return;
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftAutoInc:
  case ftLargeint:
    SetValue(TVariant(TextToInt64(value)));
    return;
  case ftFloat:
    SetValue(TVariant(TextToFloat(value, Settings())));
    return;
  case ftCurrency:
  case ftBCD:
    // BCD shares the currency path with its 1/10,000 units: 1.2345 travels as 12345.
    SetValue(TVariant::Currency(TextToCurrency(value, Settings())));
    return;
  case ftBoolean:
    SetValue(TVariant(TextToBoolean(value)));
    return;
  default:
    SetValue(TVariant(value));
  }
}

int32_t TField::AsInteger() const {
  TVariant v = Value();
  // Null reads as 0 here, and as 0 or false in the typed getters below, so a caller that must tell
  // null from zero has to ask IsNull.
  return v.IsNull() ? 0 : v.AsInteger(Settings());
}
void TField::SetAsInteger(int32_t value) {
  SetValue(TVariant(value));
}
int64_t TField::AsLargeInt() const {
  TVariant v = Value();
  return v.IsNull() ? 0 : v.AsInt64(Settings());
}
void TField::SetAsLargeInt(int64_t value) {
  SetValue(TVariant(value));
}
double TField::AsFloat() const {
  TVariant v = Value();
  return v.IsNull() ? 0.0 : v.AsFloat(Settings());
}
void TField::SetAsFloat(double value) {
  SetValue(TVariant(value));
}
qorvan::TCurrency TField::AsCurrency() const {
  TVariant v = Value();
  return v.IsNull() ? 0 : v.AsCurrency(Settings());
}
void TField::SetAsCurrency(qorvan::TCurrency value) {
  SetValue(TVariant::Currency(value));
}
bool TField::AsBoolean() const {
  TVariant v = Value();
  return v.IsNull() ? false : v.AsBoolean(Settings());
}
void TField::SetAsBoolean(bool value) {
  SetValue(TVariant(value));
}
qorvan::TDateTime TField::AsDateTime() const {
  TVariant v = Value();
  return v.IsNull() ? 0.0 : v.AsDateTime(Settings());
}
void TField::SetAsDateTime(qorvan::TDateTime value) {
  SetValue(TVariant::Date(value));
}

TVariant TField::OldValue() const {
  if (FDataSet == nullptr) {
    return TVariant::Null();
  }
  // Value is read while the dataset is in dsOldValue. The saved state has to come back on the
  // normal path and on an exception, or later reads and writes would run in the temporary state.
  TDataSetState saved = FDataSet->SetTempState(TDataSetState::dsOldValue);
  try {
    TVariant v = Value();
    FDataSet->RestoreState(saved);
    return v;
  } catch (...) {
    FDataSet->RestoreState(saved);
    throw;
  }
}

TVariant TField::NewValue() const {
  // Unassigned means the edit did not touch the field; Null, by contrast, means the edit changed
  // it to null.
  if (FDataSet == nullptr || !FDataSet->FieldChanged(*this)) {
    return TVariant();
  }
  return Value();
}

std::string TField::GetText(bool displayText) const {
  // The handler decides the text alone: it starts from an empty string, and the formats below are
  // not applied to what it returns.
  if (OnGetText) {
    std::string text;
    OnGetText(const_cast<TField&>(*this), text, displayText);
    return text;
  }
  // A format affects only the number and date types listed below; other types leave the switch and
  // show their plain text.
  const std::string& format = displayText ? FDisplayFormat : FEditFormat;
  if (!format.empty() && !IsBlob()) {
    TVariant v = Value();
    if (v.IsNull()) {
      return {};
    }
    switch (FDataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
      // Numbers show through the shared picture formatter (",0.00"); a format it does not read leaves
      // the plain text.
      try {
        return FormatFloat(format, v.AsFloat(Settings()),
                           {Settings().DecimalSeparator, Settings().ThousandSeparator});
      } catch (const ENumberFormatError&) {
        return AsString();
      }
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
      return FormatDateTimeText(format, v.AsDateTime(Settings()), Settings());
    default:
      break;
    }
  }
  if (IsBlob() && displayText) {
    // Upper case when the value holds data, capitalised when it is empty.
    std::string name = FDataType == ftMemo ? "Memo" : (FDataType == ftGraphic ? "Graphic" : "Blob");
    // A memo with data shows "(MEMO)", an empty one "(Memo)". The edit text skips this block and
    // returns the content itself.
    if (!IsNull()) {
      for (char& c : name) {
        c = qorvan::AsciiUpperChar(c);
      }
    }
    return "(" + name + ")";
  }
  return AsString();
}

std::string TField::DisplayText() const {
  return GetText(true);
}

std::string TField::Text() const {
  return GetText(false);
}

void TField::SetText(const std::string& text) {
  // With a handler assigned, the text is not stored here; the handler has to set the value itself.
  if (OnSetText) {
    OnSetText(*this, text);
  } else {
    SetAsString(text);
  }
}

void TField::Change() {
  if (OnChange) {
    OnChange(*this);
  }
}

void TField::Validate() {
  if (OnValidate) {
    OnValidate(*this);
  }
}

void TField::FocusControl() {
  if (FDataSet != nullptr && FDataSet->Active()) {
    // The field travels as an integer holding its address, so a receiver of this event must cast
    // it back to a TField pointer.
    FDataSet->DataEvent(TDataEvent::deFocusControl, reinterpret_cast<intptr_t>(this));
  }
}

TField& TFields::operator[](int index) const {
  if (index < 0 || index >= Count()) {
    DatabaseError(msg::FieldIndexOutOfRange, DataSet);
  }
  return *FItems[static_cast<size_t>(index)];
}

TField* TFields::FindField(const std::string& name) const {
  // A linear search in list order, giving the first match or null.
  for (const auto& field : FItems) {
    if (SameName(field->FieldName(), name)) {
      return field.get();
    }
  }
  return nullptr;
}

TField& TFields::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  // DatabaseErrorFmt does not return, so the pointer is not null at the dereference below.
  if (field == nullptr) {
    DatabaseErrorFmt(msg::FieldNotFound, name, DataSet);
  }
  return *field;
}

int TFields::IndexOf(const TField* field) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].get() == field) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TField& TFields::Add(std::unique_ptr<TField> field) {
  // The check comes before the insertion, so a duplicate name leaves the list unchanged, and the
  // rejected field is destroyed with the parameter that owns it.
  if (FindField(field->FieldName()) != nullptr) {
    DatabaseErrorFmt(msg::DuplicateFieldName, field->FieldName(), DataSet);
  }
  FItems.push_back(std::move(field));
  // The reference stays valid as the list grows, because the vector moves its owning pointers and
  // not the fields.
  return *FItems.back();
}

void TFields::Remove(TField* field) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it) {
    if (it->get() == field) {
      // Erasing destroys the field, so the caller's pointer dangles afterwards. The loop must end
      // here because the iterator is no longer valid; a field not in the list is ignored.
      FItems.erase(it);
      return;
    }
  }
}

std::vector<TField*> TFields::Items() const {
  // The copy lets a caller loop while the list changes, but ownership stays with the list: a
  // pointer to a field removed meanwhile is dead.
  std::vector<TField*> items;
  for (const auto& field : FItems) {
    items.push_back(field.get());
  }
  return items;
}

} // namespace platform
