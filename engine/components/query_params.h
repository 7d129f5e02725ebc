#pragma once

// TQORVANParams: the typed, named values of a query, a database's Execute and a user function call,
// and their engine form, the parameter block: one field definition per parameter and one record
// buffer in which each value follows a one-byte null flag (1: a value is present).
//
// Aliases: every position of a name that occurs more than once works on the first parameter of that
// name, so all markers of one name share one type and one value. Texts are UTF-8 here and CP1252 in
// the block; a text longer than 512 CP1252 bytes travels as a memo BLOB. An empty text, and a text of
// blanks unless the parameter is fixed CHAR, travels as NULL.

#include "engine/sql/query_statement.h"
#include "engine/storage/data_file_format.h"
#include "platform/data/db_types.h"
#include "platform/data/params.h"
#include "platform/data/variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class TComponent;
class TField;
class TStream;
class TStringList;
class IStreamPersist;
} // namespace platform

namespace qorvan {

class TQORVANParams;
class TQORVANTable;
class TQORVANQuery;

// The longest text a parameter block or a function result holds in its slot; a longer one travels
// as a memo BLOB.
inline constexpr size_t kMaxInlineParamText = 512;

// Parameter types held as text in a parameter block, and those held as BLOBs.
inline bool IsParamTextType(platform::TFieldType type) {
  return type == platform::ftString || type == platform::ftFixedChar || type == platform::ftWideString;
}
inline bool IsParamBlobType(platform::TFieldType type) {
  return type >= platform::ftBlob && type <= platform::ftTypedBinary;
}

// Raw bytes of BLOB types stay as they are; texts and memos cross from UTF-8 to CP1252.
bool ParamKeepsRawBytes(platform::TFieldType type);
// The 8-bit bytes of a text or BLOB value of that type (empty for null).
std::string ParamCoreBytes(platform::TFieldType type, const platform::TVariant& value);

// The engine type and sub-type of a parameter (or function) type; dtUnknown for the types a block
// cannot hold.
void ParamEngineType(platform::TFieldType type, uint8_t& dataType, uint8_t& subType);

// The engine form of a parameter collection. Owns the definitions, the record buffer and every BLOB
// buffer, so they are released on every path, a failed execution included.
struct TParamBlock {
  static constexpr int kMaxParameters = 1024;
  static constexpr int kMaxBufferSize = 65535;
  // The size of a BLOB slot's value: a 32-bit length and the address of the bytes.
  static constexpr int kBlobRefSize = 4 + static_cast<int>(sizeof(const uint8_t*));

  std::vector<std::unique_ptr<TFieldDefinition>> Definitions;
  std::vector<uint8_t> RecordBuffer;
  std::vector<std::unique_ptr<std::string>> Blobs;

  int Count() const { return static_cast<int>(Definitions.size()); }
  // The view the SQL processor reads.
  TStatementParameters Parameters() const;
};

class TQORVANParam {
public:
  explicit TQORVANParam(TQORVANParams* collection = nullptr) : FCollection(collection) {}

  const std::string& Name() const { return FName; }
  void SetName(const std::string& value);
  // The declared type of the parameter that holds the value (the first of its name).
  platform::TFieldType DataType() const;
  // Clears the value (run-time behaviour): a new type never keeps an old value.
  void SetDataType(platform::TFieldType value);
  const platform::TVariant& Value() const;
  // Bound unless Unassigned; a parameter without a type takes the value's type.
  void SetValue(const platform::TVariant& value);
  bool Bound() const { return FBound; }
  void SetBound(bool value) { FBound = value; }
  bool IsNull() const;
  void Clear();

  void SetAsBoolean(bool value);
  void SetAsFloat(double value);
  void SetAsCurrency(TCurrency value);
  void SetAsBCD(TCurrency value);
  void SetAsInteger(int32_t value);
  // Refuse values outside -32,768 .. 32,767 and 0 .. 65,535 with "Value out of range".
  void SetAsSmallInt(int32_t value);
  void SetAsWord(int32_t value);
  void SetAsLargeInt(int64_t value);
  void SetAsString(const std::string& value);
  void SetAsMemo(const std::string& value);
  // Raw bytes, kept as they are.
  void SetAsBlob(const std::string& value);
  void SetAsDate(TDateTime value);
  void SetAsTime(TDateTime value);
  void SetAsDateTime(TDateTime value);
  // The text value without touching a type already set.
  void SetText(const std::string& value);

  // Null reads as 0, False, 0.0 or an empty text; a value that does not convert to the asked type
  // raises the value's conversion error.
  bool AsBoolean() const;
  double AsFloat() const;
  TCurrency AsCurrency() const;
  TCurrency AsBCD() const { return AsCurrency(); }
  int32_t AsInteger() const;
  // Read as AsInteger (the setters check the range).
  int32_t AsSmallInt() const { return AsInteger(); }
  int32_t AsWord() const { return AsInteger(); }
  int64_t AsLargeInt() const;
  std::string AsString() const;
  // The stored text; for a BLOB its raw bytes.
  std::string AsMemo() const { return AsString(); }
  std::string AsBlob() const { return AsString(); }
  std::string Text() const { return AsString(); }
  TDateTime AsDateTime() const;
  // The whole date-time value, as AsDateTime.
  TDateTime AsDate() const { return AsDateTime(); }
  TDateTime AsTime() const { return AsDateTime(); }

  // Type, value (or null), Bound and Name.
  void Assign(const TQORVANParam& source);
  void Assign(const platform::TParam& source);
  void AssignTo(platform::TParam& dest) const;
  // A field: its value and name (AssignField). A string list: its text as a memo. A table or query:
  // its visible records in the table stream format, as a BLOB. An object that writes itself to a
  // stream: those bytes, as a picture.
  void Assign(const platform::TField& source);
  void Assign(const platform::TStringList& source);
  void Assign(TQORVANTable& source);
  void Assign(TQORVANQuery& source);
  void Assign(platform::IStreamPersist& source);
  // A field's value becomes this value (null when null). A table or query adds the records of the
  // table stream this value holds.
  void AssignTo(platform::TField& dest) const;
  void AssignTo(TQORVANTable& dest) const;
  void AssignTo(TQORVANQuery& dest) const;

  // The whole stream from position 0, or the whole file, becomes the 8-bit value of type `blobType`.
  // The file is opened for reading alone: refused while anyone else has it open, and no one else can
  // open it while it is read.
  void LoadFromStream(platform::TStream& stream, platform::TFieldType blobType = platform::ftBlob);
  void LoadFromFile(const std::string& fileName, platform::TFieldType blobType = platform::ftBlob);
  // The 8-bit value replaces the stream's content from position 0; SaveToFile creates (or empties) the
  // file first.
  void SaveToStream(platform::TStream& stream) const;
  void SaveToFile(const std::string& fileName) const;
  // The name, else "Item" and the position counted from 1.
  std::string GetDisplayName() const;

  // A field's value under the field's type (fixed CHAR for fixed strings, a long memo as text).
  void AssignFieldValue(const platform::TField& field, const platform::TVariant& value);
  void AssignField(const platform::TField& field);

  // The value in its block encoding, for callers outside the block: the byte count (texts with their
  // terminator, BLOB types without), the bytes, and the reverse.
  int GetDataSize() const;
  void GetData(uint8_t* buffer) const;
  void SetData(const uint8_t* buffer);
  void SetBlobData(const uint8_t* buffer, size_t size);

private:
  friend class TQORVANParams;
  TQORVANParam& Ref();
  const TQORVANParam& Ref() const;
  void SetTyped(platform::TFieldType type, const platform::TVariant& value);
  [[noreturn]] void TypeError(const char* format) const;

  TQORVANParams* FCollection;
  mutable TQORVANParam* FParamRef = nullptr;
  platform::TVariant FData;
  bool FNull = true;
  std::string FName;
  platform::TFieldType FDataType = platform::ftUnknown;
  bool FBound = false;
};

// Where a statement begins and where the scan stands in a whole script (1-based; Pos is a byte
// offset into the UTF-8 text plus one).
struct TSQLScanPosition {
  int Pos = 1;
  int Line = 1;
  int Column = 1;
  int LastLine = 1;
  int LastColumn = 1;
};

class TQORVANParams {
public:
  explicit TQORVANParams(platform::TComponent* owner = nullptr) : FOwner(owner) {}
  TQORVANParams(const TQORVANParams&) = delete;
  TQORVANParams& operator=(const TQORVANParams&) = delete;

  platform::TComponent* Owner() const { return FOwner; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // The parameter at that position after alias resolution.
  TQORVANParam& Items(int index);
  // The parameter at that position itself.
  TQORVANParam& Own(int index) const { return *FItems.at(static_cast<size_t>(index)); }
  TQORVANParam* FindParam(const std::string& name) const;
  TQORVANParam& ParamByName(const std::string& name) const;
  TQORVANParam& CreateParam(platform::TFieldType type, const std::string& name);
  TQORVANParam& Add();
  void Clear();
  // Every parameter of `source` with a namesake here is assigned to it.
  void AssignValues(const TQORVANParams& source);
  void AssignValues(const platform::TParams& source);
  // Replaces the items by copies of `source`'s.
  void Assign(const TQORVANParams& source);
  void AssignTo(platform::TParams& dest) const;
  bool IsEqual(const TQORVANParams& other) const;
  // "A;B" gives an array of both values.
  platform::TVariant GetParamValue(const std::string& names) const;
  void SetParamValue(const std::string& names, const platform::TVariant& value);

  // The engine form of the collection. Refuses more than 1,024 parameters and slots of 65,536 bytes
  // or more; an untyped parameter is "Field '%s' is of an unknown type".
  TParamBlock PackParamBlock();
  // Rebuilds the collection from a block.
  void UnpackParamBlock(const TStatementParameters& block);

  // Scans one statement of `script` from `position`: copies blanks, comments, quoted and bracketed
  // runs, turns every :name marker into ? (adding a parameter per marker when `createParams`), and
  // stops after a ; and the blanks and comments that follow it. Returns the statement's text and
  // moves `position` past it.
  std::string ScanSQL(const std::string& script, TSQLScanPosition& position, bool createParams);

  // Any change of the items forgets every alias reference.
  void Changed();

private:
  platform::TComponent* FOwner;
  std::vector<std::unique_ptr<TQORVANParam>> FItems;
};

} // namespace qorvan
