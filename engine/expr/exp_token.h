#pragma once

// One node of an expression tree. Every filter, condition, select item, CAST, function argument and
// column default the engine handles is a tree of these: the parser builds it, the verifier types it,
// filter preparation and the SQL processor annotate it, and the evaluator writes each node's result
// into the node's own value buffer.
//
// Ownership: a node owns its operands and its arguments (unique_ptr); the parent link, the parameter
// token, the data source, the source object and the function definition are observers. Nodes are used
// by one thread at a time and take no locks.

#include "engine/expr/exp_token_types.h"
#include "engine/runtime/function_definition.h"
#include "engine/runtime/like_pattern.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qorvan {

// Base of the objects a token may point at without owning them: the source table of a column, the
// query whose text produced the token, the statement that owns a parser. The SQL processor and the
// cursors derive their objects from it.
class TExpObject {
public:
  virtual ~TExpObject() = default;
};

class TExpToken {
public:
  // Smallest value buffer a token keeps while it has one.
  static constexpr int32_t kMinValueBufferSize = 1024;
  // A text longer than this is handed to custom functions as a memo.
  static constexpr int32_t kMaxParamTextLength = 512;
  // Bytes of a BLOB handed to a custom function: a 32-bit length followed by the address of the bytes.
  static constexpr int32_t kParamBlobRefSize = 4 + static_cast<int32_t>(sizeof(const uint8_t*));

  // An empty token: a 1024-byte zero value buffer, no operands, no arguments, every field zero.
  TExpToken();
  // Frees the whole subtree below the token (iteratively, so deep trees cannot exhaust the stack).
  ~TExpToken();
  TExpToken(const TExpToken&) = delete;
  TExpToken& operator=(const TExpToken&) = delete;

  // Plain attributes; see the field comments.
  std::string TokenLiteral;         // source text: operator, function name, column, literal
  TExpTokenType TokenType = etNULL; // kind of token
  TExpOperator TokenOperator = eoNOTDEFINED;
  TOptimizeLevel OptimizeLevel = olNone; // how far the condition can use an index
  int32_t OptimizeCount = 0;             // records the optimisation expects
  int64_t OptimizeCost = 0;              // cost estimate
  int32_t Level = 0;                     // depth given by filter rewriting
  std::string FieldName;                 // column name of an etFIELD token; "*" for all columns
  uint16_t FieldNumber = 0;              // 1-based, filled by the field callback
  std::string SourceAlias;               // table qualifier of a column reference
  TExpObject* DataSource = nullptr;      // source table of a column, LASTAUTOINC, IDENT_CURRENT
  TExpObject* SourceObject = nullptr;    // query that produced the token; the sub-query of IN (SELECT)
  bool IsNull = false;
  bool InvalidValue = false; // a folded constant lost its value converting to its partner
  int32_t PartialLength = 0; // leading characters a text comparison uses (0: all)
  bool CaseInsensitive = false;
  bool Descending = false; // the index used orders descending
  uint8_t DataType = 0;    // engine data type code; 0 = not yet known
  uint8_t SubType = 0;
  uint8_t DataDecimals = 0;
  int32_t Line = 0; // position of the token's text, for messages
  int32_t Column = 0;
  TExpToken* ParamExpToken = nullptr; // join conditions: the token fed from the other table
  int32_t LeftPackOffset = 0;         // presence markers and cursors of the packed form
  int32_t RightPackOffset = 0;
  int32_t ExtraPackOffset = 0;
  int32_t ArgumentsPackOffset = 0;
  int32_t PackPosition = 0;
  int32_t UnpackPosition = 0;
  const TFunctionDefinition* FunctionDefinition = nullptr;

  // Value buffer. Value() is nullptr only after the buffer was freed (size 0).
  uint8_t* Value() { return FValue.empty() ? nullptr : FValue.data(); }
  const uint8_t* Value() const { return FValue.empty() ? nullptr : FValue.data(); }
  int32_t ValueBufferSize() const { return static_cast<int32_t>(FValue.size()); }
  // 1 to 1024 gives exactly 1024 bytes (a larger buffer shrinks back); above 1024 grows to Size and
  // never shrinks; 0 frees the buffer. Added bytes are zero, kept bytes keep their contents.
  void SetValueBufferSize(int32_t size);

  // Bytes of the value (text length + 1 for text). Setting a new size sizes the buffer to it first.
  int32_t DataSize() const { return FDataSize; }
  void SetDataSize(int32_t size);

  // Tree links. Attaching a child makes this token its parent; replacing a child frees the old one.
  TExpToken* UpperExpToken() const { return FUpper; }
  void SetUpperExpToken(TExpToken* parent) { FUpper = parent; }
  TExpToken* LeftExpToken() const { return FLeft.get(); }
  TExpToken* RightExpToken() const { return FRight.get(); }
  void SetLeftExpToken(std::unique_ptr<TExpToken> token);
  void SetRightExpToken(std::unique_ptr<TExpToken> token);
  // Detach an operand and hand it to the caller (its parent link is cleared).
  std::unique_ptr<TExpToken> ReleaseLeftExpToken();
  std::unique_ptr<TExpToken> ReleaseRightExpToken();

  // Arguments in order; an entry may be empty.
  int ArgumentCount() const { return static_cast<int>(FArguments.size()); }
  // Argument Index (from 0), or nullptr when Index is outside the list or the entry is empty.
  TExpToken* GetArgumentExpToken(int index) const;
  // Stores the token at Index, growing the list with empty entries up to Index + 1 when needed.
  void SetArgumentExpToken(int index, std::unique_ptr<TExpToken> token);
  void AddArgumentExpToken(std::unique_ptr<TExpToken> token);
  // Detaches argument Index (the entry stays, empty) and hands it to the caller.
  std::unique_ptr<TExpToken> ReleaseArgumentExpToken(int index);
  // Frees every argument and empties the list.
  void ClearArgumentExpTokens();

  // Takes every attribute and the whole value buffer of another token: literal, type, operator,
  // optimisation results, level, field name and number, alias, data source, source object, value
  // buffer (same allocated size and bytes), null and invalid flags, partial length, case and order
  // flags, data type, subtype, size and decimals. Not taken: tree links (operands and arguments are
  // never shared; CopyExpTokens copies whole trees), Line, Column, ParamExpToken, pack markers and
  // positions, FunctionDefinition.
  void Copy(const TExpToken& source);
  // Takes only the value: buffer size and bytes, IsNull, InvalidValue, DataType, SubType, DataSize,
  // DataDecimals.
  void CopyValue(const TExpToken& source);
  // CopyValue from a work token: the value buffers are swapped rather than copied, so the source is
  // left holding this token's old buffer, whose bytes mean nothing to its next use.
  void TakeValue(TExpToken& source);
  // A new token as an empty one after Copy(source), or after CopyValue(source): its value buffer is
  // made as a copy of the source's, never zeroed first only to be overwritten.
  static std::unique_ptr<TExpToken> CopyOf(const TExpToken& source);
  static std::unique_ptr<TExpToken> ValueCopyOf(const TExpToken& source);
  // Same kind, operator, field name (ignoring case), alias (ignoring case), partial length, flags,
  // type, subtype, size and decimals; constants also need the same null flag and value bytes.
  bool Compare(const TExpToken& other) const;

  // How the value is handed to a host-registered function: a text longer than 512 characters goes as
  // a memo, which like any BLOB is handed by reference (length and address of the bytes).
  uint8_t GetParamDataType() const;
  uint8_t GetParamSubType() const;
  int32_t GetParamDataSize() const;
  // Writes GetParamDataSize() bytes at Destination. A reference stays valid while this token keeps
  // its value buffer unchanged.
  void CopyParamValue(uint8_t* destination) const;

  // The matcher of this LIKE token's pattern: kept between evaluations and built again when the
  // pattern, escape character or locale differ from the last ones. Not taken by Copy.
  const TLikePattern& LikePattern(uint32_t localeID, std::string_view pattern, char escape);

private:
  struct TUnbuffered {};
  // A token whose value buffer is still to be taken from another token.
  explicit TExpToken(TUnbuffered) {}

  bool IsLongParamText() const;

  std::vector<uint8_t> FValue;
  int32_t FDataSize = 0;
  TExpToken* FUpper = nullptr;
  std::unique_ptr<TExpToken> FLeft;
  std::unique_ptr<TExpToken> FRight;
  std::vector<std::unique_ptr<TExpToken>> FArguments;
  std::unique_ptr<TLikePattern> FLikePattern;
};

// The bytes of the token's value that a BLOB column stores: a text's (a string's or a memo's) up to
// its terminating zero, which functions need not put at the end of the value's size, any other
// value's whole.
int32_t BlobValueLength(const TExpToken& token);

} // namespace qorvan
