// Typed parameters, their aliases and their values in the block encoding.

#include "engine/components/query_params.h"

#include "engine/components/engine_mappings.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/value_normalise.h"
#include "platform/data/db_error.h"
#include "platform/data/field.h"
#include "platform/data/field_codec.h"

#include <cmath>
#include <cstring>

namespace qorvan {

using platform::TFieldType;
using platform::TVariant;
using platform::TVarType;
using namespace platform; // field type names

// Holds typed parameter values, lets parameters of one name share one value, and turns values into
// plain bytes and back. Type and value accessors go through Ref, which looks up the first
// parameter of that name in the collection and caches the pointer; Changed drops those caches when
// an item is added or renamed. For the byte form a caller sizes a buffer with GetDataSize and
// fills it with GetData, while SetData decodes by the declared type, so the type must be set
// beforehand. Texts and memos pass through ToCore and FromCore on the way, and the BLOB types
// accepted here skip that step.
bool ParamKeepsRawBytes(TFieldType type) {
  return IsParamBlobType(type) && type != ftMemo && type != ftFmtMemo;
}

namespace {

// Copies byte by byte because the buffer need not be aligned for T. Callers name T explicitly,
// since T alone fixes how many bytes are written.
template <typename T> void Store(uint8_t* buffer, T value) {
  std::memcpy(buffer, &value, sizeof value);
}

template <typename T> T Load(const uint8_t* buffer) {
  T value;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}

} // namespace

// ---- TQORVANParam ----

TQORVANParam& TQORVANParam::Ref() {
  // Resolved on first use and then cached. ParamByName compares FName directly and never calls
  // Ref, so the lookup cannot recurse. A parameter without a name or a collection refers to
  // itself.
  if (FParamRef == nullptr) {
    FParamRef = this;
    if (FCollection != nullptr && !FName.empty())
      FParamRef = &FCollection->ParamByName(FName);
  }
  return *FParamRef;
}

const TQORVANParam& TQORVANParam::Ref() const {
  // The cast lets both overloads share one lookup. The only member it can change is the mutable
  // FParamRef, so even a const getter may fill the cache.
  return const_cast<TQORVANParam*>(this)->Ref();
}

void TQORVANParam::SetName(const std::string& value) {
  if (value == FName)
    return;
  // The name decides which parameter holds the value, so a rename can redirect this item and its
  // namesakes; Changed makes each of them look again.
  FName = value;
  if (FCollection != nullptr)
    FCollection->Changed();
}

TFieldType TQORVANParam::DataType() const {
  return Ref().FDataType;
}

void TQORVANParam::SetDataType(TFieldType value) {
  TQORVANParam& ref = Ref();
  ref.FDataType = value;
  // Assigning the type it already has clears the value too, so callers set the type first and the
  // value second. FBound is left as it was.
  ref.FData = TVariant();
  ref.FNull = true;
}

const TVariant& TQORVANParam::Value() const {
  return Ref().FData;
}

void TQORVANParam::SetValue(const TVariant& value) {
  TQORVANParam& ref = Ref();
  // Unassigned and Null differ here: both make the parameter null, but only Unassigned makes it
  // unbound.
  ref.FBound = !value.IsEmpty();
  ref.FNull = value.IsClear();
  // The type is inferred only while none is set. Otherwise the value is stored unconverted under
  // the declared type, so an ftInteger parameter may hold a text until a getter or GetData
  // converts it.
  if (ref.FDataType == ftUnknown)
    ref.FDataType = platform::FieldTypeOfVariant(value);
  ref.FData = value;
}

bool TQORVANParam::IsNull() const {
  const TQORVANParam& ref = Ref();
  return ref.FNull || ref.FData.IsClear();
}

void TQORVANParam::Clear() {
  TQORVANParam& ref = Ref();
  // Type and FBound survive, so a bound parameter stays bound with a null value.
  ref.FNull = true;
  ref.FData = TVariant();
}

void TQORVANParam::SetTyped(TFieldType type, const TVariant& value) {
  // The type goes in before SetValue, which would otherwise infer one from the variant for an
  // untyped parameter. SetDataType is not needed, because SetValue overwrites the old value
  // anyway.
  Ref().FDataType = type;
  SetValue(value);
}

void TQORVANParam::SetAsBoolean(bool value) {
  SetTyped(ftBoolean, TVariant(value));
}
void TQORVANParam::SetAsFloat(double value) {
  SetTyped(ftFloat, TVariant(value));
}
void TQORVANParam::SetAsCurrency(TCurrency value) {
  SetTyped(ftCurrency, TVariant::Currency(value));
}
void TQORVANParam::SetAsBCD(TCurrency value) {
  SetTyped(ftBCD, TVariant::Currency(value));
}
void TQORVANParam::SetAsInteger(int32_t value) {
  SetTyped(ftInteger, TVariant(value));
}

void TQORVANParam::SetAsSmallInt(int32_t value) {
  // Checked before anything is stored, so a refused value leaves the old type and value in place.
  if (value < INT16_MIN || value > INT16_MAX)
    platform::DatabaseError(platform::msg::ValueOutOfRange, FCollection ? FCollection->Owner() : nullptr);
  SetTyped(ftSmallint, TVariant(value));
}

void TQORVANParam::SetAsWord(int32_t value) {
  if (value < 0 || value > UINT16_MAX)
    platform::DatabaseError(platform::msg::ValueOutOfRange, FCollection ? FCollection->Owner() : nullptr);
  SetTyped(ftWord, TVariant(value));
}

void TQORVANParam::SetAsLargeInt(int64_t value) {
  SetTyped(ftLargeint, TVariant(value));
}
void TQORVANParam::SetAsString(const std::string& value) {
  SetTyped(ftString, TVariant(value));
}
void TQORVANParam::SetAsMemo(const std::string& value) {
  SetTyped(ftMemo, TVariant(value));
}
void TQORVANParam::SetAsBlob(const std::string& value) {
  SetTyped(ftBlob, TVariant(value));
}
void TQORVANParam::SetAsDate(TDateTime value) {
  SetTyped(ftDate, TVariant::Date(value));
}
void TQORVANParam::SetAsTime(TDateTime value) {
  SetTyped(ftTime, TVariant::Date(value));
}
void TQORVANParam::SetAsDateTime(TDateTime value) {
  SetTyped(ftDateTime, TVariant::Date(value));
}
void TQORVANParam::SetText(const std::string& value) {
  SetValue(TVariant(value));
}

bool TQORVANParam::AsBoolean() const {
  return IsNull() ? false : Value().AsBoolean();
}
double TQORVANParam::AsFloat() const {
  return IsNull() ? 0.0 : Value().AsFloat();
}
TCurrency TQORVANParam::AsCurrency() const {
  return IsNull() ? 0 : Value().AsCurrency();
}
int32_t TQORVANParam::AsInteger() const {
  return IsNull() ? 0 : Value().AsInteger();
}
int64_t TQORVANParam::AsLargeInt() const {
  return IsNull() ? 0 : Value().AsInt64();
}
TDateTime TQORVANParam::AsDateTime() const {
  return IsNull() ? 0.0 : Value().AsDateTime();
}

std::string TQORVANParam::AsString() const {
  if (IsNull())
    return {};
  // The declared type decides, not the variant's: an ftBoolean parameter holding the integer 1
  // reads as "True".
  if (DataType() == ftBoolean)
    return Value().AsBoolean() ? "True" : "False";
  return Value().AsString();
}

void TQORVANParam::Assign(const TQORVANParam& source) {
  if (&source == this)
    return;
  SetDataType(source.DataType());
  if (source.IsNull())
    Clear();
  else
    SetValue(source.Value());
  // Copied after the value because SetValue derives FBound from the value and Clear does not touch
  // it.
  Ref().FBound = source.Ref().FBound;
  // The name comes last: renaming first could make Ref resolve to another parameter, and the type
  // and value would then land there.
  SetName(source.FName);
}

void TQORVANParam::Assign(const platform::TParam& source) {
  SetDataType(source.DataType);
  if (source.IsNull())
    Clear();
  else if (source.Value().Type() == TVarType::varBytes)
    SetValue(TVariant(source.Value().RawBytes()));
  else
    SetValue(source.Value());
  Ref().FBound = source.Bound;
  SetName(source.Name);
}

void TQORVANParam::AssignTo(platform::TParam& dest) const {
  dest.DataType = DataType();
  if (IsNull())
    dest.SetValue(TVariant::Null());
  else
    dest.SetValue(Value());
  dest.Bound = Ref().FBound;
  dest.Name = FName;
}

void TQORVANParam::AssignFieldValue(const platform::TField& field, const TVariant& value) {
  // The field's type is adjusted before it is stored. A fixed-length ftString becomes ftFixedChar,
  // and an ftMemo field of size 600 becomes ftString, while one of size 512 stays ftMemo.
  TFieldType type = field.DataType();
  if (type == ftString && field.FixedChar())
    type = ftFixedChar;
  else if (type == ftMemo && field.Size() > 512)
    type = ftString;
  SetDataType(type);
  if (value.IsNull())
    Clear();
  else if (value.Type() == TVarType::varBytes)
    SetValue(TVariant(value.RawBytes()));
  else
    SetValue(value);
  // A null field still counts as a supplied value. Clear leaves FBound alone, so it has to be set
  // here.
  Ref().FBound = true;
}

void TQORVANParam::AssignField(const platform::TField& field) {
  AssignFieldValue(field, field.Value());
  SetName(field.FieldName());
}

void TQORVANParam::TypeError(const char* format) const {
  platform::DatabaseErrorFmt(format, FName, FCollection ? FCollection->Owner() : nullptr);
}

std::string ParamCoreBytes(TFieldType type, const TVariant& value) {
  if (value.IsClear())
    return {};
  const std::string text = value.Type() == TVarType::varBytes ? value.RawBytes() : value.AsString();
  return ParamKeepsRawBytes(type) ? text : ToCore(text);
}

namespace {

void CheckPackable(TFieldType type, const TQORVANParam& param) {
  if (type == ftUnknown)
    platform::DatabaseErrorFmt(platform::msg::FieldTypeUnknown, param.Name());
  // The range tests depend on the order of the TFieldType enumerators: everything from ftADT to
  // ftIDispatch and everything from ftTimeStamp on is refused.
  if (type == ftCursor || (type >= ftADT && type <= ftIDispatch) || type >= ftTimeStamp)
    platform::DatabaseErrorFmt(platform::msg::FieldTypeUnsupported, param.Name());
}

// The value size of a type whose size does not depend on its value; -1 for the others.
int FixedValueSize(TFieldType type) {
  const int size = platform::NativeDataSize(type, 0);
  return size > 0 ? size : -1;
}

} // namespace

// Must agree with GetData byte for byte, as callers size the buffer from it. Text is counted after
// conversion: "é" is two bytes in UTF-8 but one in CP1252, so with the terminator the result is 2.
// A null text gives 1, a null BLOB 0.
int TQORVANParam::GetDataSize() const {
  const TFieldType type = DataType();
  CheckPackable(type, *this);
  if (IsParamTextType(type) || type == ftGuid)
    return static_cast<int>(ParamCoreBytes(type, Value()).size()) + 1;
  if (IsParamBlobType(type))
    return static_cast<int>(ParamCoreBytes(type, Value()).size());
  if (type == ftBytes || type == ftVarBytes)
    return Value().Type() == TVarType::varBytes || Value().Type() == TVarType::varString
               ? static_cast<int>(Value().RawBytes().size())
               : 0;
  const int size = FixedValueSize(type);
  if (size < 0)
    TypeError(platform::msg::FieldTypeUnsupported);
  return size;
}

// The buffer must hold at least GetDataSize bytes; its length is not passed and cannot be checked
// here.
void TQORVANParam::GetData(uint8_t* buffer) const {
  const TFieldType type = DataType();
  CheckPackable(type, *this);
  const TVariant& value = Value();
  if (IsParamTextType(type) || type == ftGuid || IsParamBlobType(type) || type == ftBytes ||
      type == ftVarBytes) {
    const std::string bytes =
        (type == ftBytes || type == ftVarBytes) ? value.RawBytes() : ParamCoreBytes(type, value);
    std::memcpy(buffer, bytes.data(), bytes.size());
    // Only texts and GUIDs get a terminating zero, the extra byte GetDataSize counts. BLOB and
    // byte types may contain zeros, so their length has to come from GetDataSize.
    if (!IsParamBlobType(type) && type != ftBytes && type != ftVarBytes)
      buffer[bytes.size()] = 0;
    return;
  }
  if (value.IsClear()) {
    const int size = FixedValueSize(type);
    if (size < 0)
      TypeError(platform::msg::FieldTypeUnsupported);
    // A null of a fixed-size type is written as zeros, the same bytes as an integer 0. A caller
    // that must tell them apart has to ask IsNull.
    std::memset(buffer, 0, static_cast<size_t>(size));
    return;
  }
  switch (type) {
  case ftSmallint: {
    const int32_t v = value.AsInteger();
    // Needed although SetAsSmallInt checks too: SetValue and SetText store without a range check,
    // so an ftSmallint parameter can hold 40000 until it is packed.
    if (v < INT16_MIN || v > INT16_MAX)
      platform::DatabaseError(platform::msg::ValueOutOfRange);
    Store<int16_t>(buffer, static_cast<int16_t>(v));
    break;
  }
  case ftWord: {
    const int32_t v = value.AsInteger();
    if (v < 0 || v > UINT16_MAX)
      platform::DatabaseError(platform::msg::ValueOutOfRange);
    Store<uint16_t>(buffer, static_cast<uint16_t>(v));
    break;
  }
  case ftBoolean:
    Store<uint16_t>(buffer, NormalizeBoolean(value.AsBoolean() ? 1 : 0));
    break;
  case ftInteger:
  case ftAutoInc:
    Store<int32_t>(buffer, value.AsInteger());
    break;
  case ftLargeint:
    Store<int64_t>(buffer, value.AsInt64());
    break;
  case ftFloat:
  case ftCurrency:
    Store<double>(buffer, value.AsFloat());
    break;
  case ftBCD:
    CurrencyToBcd(value.AsCurrency(), 4, buffer);
    break;
  case ftDate:
    // Only the day number is kept and the time of day is dropped; ftTime below keeps only the
    // milliseconds since midnight.
    Store<int32_t>(buffer, DateTimeToTimeStamp(value.AsDateTime()).Date);
    break;
  case ftTime:
    Store<int32_t>(buffer, DateTimeToTimeStamp(value.AsDateTime()).Time);
    break;
  case ftDateTime: {
    const TTimeStamp stamp = DateTimeToTimeStamp(value.AsDateTime());
    // Day and time are joined into one count of milliseconds: day 2 at one second past midnight
    // gives 2 * 86,400,000 + 1,000 = 172,801,000.
    Store<double>(buffer, static_cast<double>(stamp.Date) * static_cast<double>(kMSecsPerDay) + stamp.Time);
    break;
  }
  default:
    TypeError(platform::msg::FieldTypeUnsupported);
  }
}

void TQORVANParam::SetData(const uint8_t* buffer) {
  const TFieldType type = DataType();
  CheckPackable(type, *this);
  const auto text = [&] { return std::string(reinterpret_cast<const char*>(buffer)); };
  if (IsParamTextType(type) || type == ftGuid) {
    // SetValue rather than SetAsString, so that ftFixedChar, ftWideString and ftGuid parameters
    // keep their declared type.
    SetValue(TVariant(FromCore(text())));
    return;
  }
  if (type == ftMemo) {
    SetAsMemo(FromCore(text()));
    return;
  }
  if (IsParamBlobType(type)) {
    const std::string bytes = text();
    SetBlobData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return;
  }
  switch (type) {
  case ftSmallint:
    SetValue(TVariant(static_cast<int32_t>(Load<int16_t>(buffer))));
    break;
  case ftWord:
    SetValue(TVariant(static_cast<int32_t>(Load<uint16_t>(buffer))));
    break;
  case ftBoolean:
    SetValue(TVariant(NormalizeBoolean(Load<uint16_t>(buffer)) != 0));
    break;
  case ftInteger:
  case ftAutoInc:
    SetValue(TVariant(Load<int32_t>(buffer)));
    break;
  case ftLargeint:
    SetValue(TVariant(Load<int64_t>(buffer)));
    break;
  case ftFloat:
    SetValue(TVariant(Load<double>(buffer)));
    break;
  case ftCurrency:
    // A currency is held as a whole number of ten-thousandths, so 12.34 becomes 123400. Rounding
    // instead of truncating keeps a product that falls just under a whole number from losing a
    // unit.
    SetValue(TVariant::Currency(static_cast<TCurrency>(std::llround(Load<double>(buffer) * 10000.0))));
    break;
  case ftBCD: {
    TCurrency value = 0;
    try {
      value = BcdToCurrency(buffer);
    } catch (const std::exception&) {
      // Bytes that BcdToCurrency rejects are read as 0, so the parameter ends up with a value and
      // is not null.
      value = 0;
    }
    SetValue(TVariant::Currency(value));
    break;
  }
  case ftDate:
    SetValue(TVariant::Date(TimeStampToDateTime({0, Load<int32_t>(buffer)})));
    break;
  case ftTime:
    // The time needs a date to form a full time stamp; kDateDelta is the day number of date zero
    // in TDateTime, which leaves just the fraction of a day.
    SetValue(TVariant::Date(TimeStampToDateTime({Load<int32_t>(buffer), kDateDelta})));
    break;
  case ftDateTime: {
    const double ms = Load<double>(buffer);
    const double days = std::floor(ms / static_cast<double>(kMSecsPerDay));
    // NaN compares false with both limits, hence the separate finiteness test. It must come before
    // the casts below, which are undefined for values outside int32_t.
    if (!std::isfinite(ms) || days < kMinDayNumber || days > kMaxDayNumber)
      platform::DatabaseError(platform::msg::ValueOutOfRange);
    // Reverses GetData: 172,801,000 divided by 86,400,000 and floored gives day 2, and the
    // remaining 1,000 ms are the time.
    const TTimeStamp stamp{static_cast<int32_t>(ms - days * static_cast<double>(kMSecsPerDay)),
                           static_cast<int32_t>(days)};
    SetValue(TVariant::Date(TimeStampToDateTime(stamp)));
    break;
  }
  default:
    TypeError(platform::msg::FieldTypeUnsupported);
  }
}

void TQORVANParam::SetBlobData(const uint8_t* buffer, size_t size) {
  // Copied before the value is replaced, so the buffer may point into the parameter's present
  // value. Afterwards the two memo types keep their type, and every other type becomes ftBlob.
  const std::string bytes(reinterpret_cast<const char*>(buffer), size);
  if (DataType() == ftMemo || DataType() == ftFmtMemo)
    SetTyped(DataType(), TVariant(FromCore(bytes)));
  else
    SetAsBlob(bytes);
}

// ---- TQORVANParams ----

void TQORVANParams::Changed() {
  // Only the cached pointers are dropped; each item resolves again on its next Ref. Values stay
  // where they are stored.
  for (auto& item : FItems)
    item->FParamRef = nullptr;
}

TQORVANParam& TQORVANParams::Items(int index) {
  if (index < 0 || index >= Count())
    platform::DatabaseError("List index out of bounds", FOwner);
  // With the names A, B, A, index 2 returns the parameter at index 0. Own gives the item at the
  // index itself.
  return FItems[static_cast<size_t>(index)]->Ref();
}

TQORVANParam* TQORVANParams::FindParam(const std::string& name) const {
  // The first match in list order wins, and that makes the earliest parameter of a name the one
  // that holds the shared value.
  for (const auto& item : FItems)
    if (platform::CompareVariants(TVariant(item->FName), TVariant(name), true) == 0)
      return item.get();
  return nullptr;
}

TQORVANParam& TQORVANParams::ParamByName(const std::string& name) const {
  TQORVANParam* param = FindParam(name);
  if (param == nullptr)
    platform::DatabaseErrorFmt(platform::msg::ParameterNotFound, name, FOwner);
  return *param;
}

TQORVANParam& TQORVANParams::Add() {
  // Items are held by pointer, so references handed out earlier stay valid when the vector grows.
  // They end with Clear, which destroys the parameters.
  FItems.push_back(std::make_unique<TQORVANParam>(this));
  Changed();
  return *FItems.back();
}

TQORVANParam& TQORVANParams::CreateParam(TFieldType type, const std::string& name) {
  TQORVANParam& param = Add();
  // Named before typed, so a repeated name resolves first and the type goes to the earlier
  // parameter of that name, clearing its value. The new item is returned, but its type and value
  // accessors lead to the earlier one.
  param.SetName(name);
  param.SetDataType(type);
  return param;
}

void TQORVANParams::Clear() {
  FItems.clear();
}

void TQORVANParams::AssignValues(const TQORVANParams& source) {
  for (const auto& item : source.FItems)
    if (TQORVANParam* param = FindParam(item->FName))
      param->Assign(*item);
}

void TQORVANParams::AssignValues(const platform::TParams& source) {
  for (int i = 0; i < source.Count(); ++i)
    if (TQORVANParam* param = FindParam(source[i].Name))
      param->Assign(source[i]);
}

void TQORVANParams::Assign(const TQORVANParams& source) {
  if (&source == this)
    return;
  Clear();
  for (const auto& item : source.FItems) {
    TQORVANParam& param = Add();
    // Fields are copied directly because the setters work through Ref and would write a repeated
    // name's data into its first item. FParamRef is not copied, as it would point into the source
    // collection.
    param.FName = item->FName;
    param.FDataType = item->FDataType;
    param.FData = item->FData;
    param.FNull = item->FNull;
    param.FBound = item->FBound;
  }
  // The names were written without SetName, so the alias caches are dropped here instead.
  Changed();
}

void TQORVANParams::AssignTo(platform::TParams& dest) const {
  dest.Clear();
  // Type and value are read through Ref, so every position of a repeated name comes out with the
  // shared type and value.
  for (const auto& item : FItems)
    item->AssignTo(dest.CreateParam(item->DataType(), item->FName));
}

bool TQORVANParams::IsEqual(const TQORVANParams& other) const {
  if (Count() != other.Count())
    return false;
  // Items are compared by position, so A, B and B, A differ. Names must match exactly, and the
  // variant types are compared before the values.
  for (int i = 0; i < Count(); ++i) {
    const TQORVANParam& a = *FItems[static_cast<size_t>(i)];
    const TQORVANParam& b = *other.FItems[static_cast<size_t>(i)];
    if (a.FData.Type() != b.FData.Type() || (!a.FData.IsEmpty() && !(a.FData == b.FData)) ||
        a.FName != b.FName || a.FDataType != b.FDataType || a.IsNull() != b.IsNull() || a.FBound != b.FBound)
      return false;
  }
  return true;
}

namespace {

std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The test is <= so that a trailing semicolon ends cleanly: for "A; B;" the third round starts
  // at 5, the length, finds an empty part and stops. The result is "A" and "B"; empty parts are
  // dropped and only spaces are trimmed.
  while (start <= names.size()) {
    const size_t end = names.find(';', start);
    std::string part = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!part.empty() && part.front() == ' ')
      part.erase(part.begin());
    while (!part.empty() && part.back() == ' ')
      part.pop_back();
    if (!part.empty())
      parts.push_back(part);
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return parts;
}

} // namespace

TVariant TQORVANParams::GetParamValue(const std::string& names) const {
  // Without a semicolon the name is used untrimmed and the plain value is returned. "A;" takes the
  // other path and gives an array of one.
  if (names.find(';') == std::string::npos)
    return ParamByName(names).Value();
  std::vector<TVariant> values;
  for (const std::string& name : SplitNames(names))
    values.push_back(ParamByName(name).Value());
  return TVariant(std::move(values));
}

void TQORVANParams::SetParamValue(const std::string& names, const TVariant& value) {
  if (names.find(';') == std::string::npos) {
    ParamByName(names).SetValue(value);
    return;
  }
  const std::vector<std::string> parts = SplitNames(names);
  // The count is taken after empty parts are dropped, so "A;;B" needs two values. It is checked
  // before the first write, so a mismatch changes no parameter.
  if (!value.IsArray() || value.ArrayCount() != static_cast<int>(parts.size()))
    platform::DatabaseError("One value per parameter name expected", FOwner);
  for (size_t i = 0; i < parts.size(); ++i)
    ParamByName(parts[i]).SetValue(value[static_cast<int>(i)]);
}

} // namespace qorvan
