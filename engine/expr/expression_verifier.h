#pragma once

// TExpressionVerifier: checks a parsed expression tree against the types of its operands and gives
// every token its result type, subtype, size and decimals, so the evaluator computes values without
// further checks. Columns are resolved through the owner's field callback; a LASTAUTOINC or
// IDENT_CURRENT table is handed to the owner's table callback. Text constants compared with dates,
// times and timestamps are converted in place; boolean operands standing alone in a condition can be
// turned into comparisons with TRUE.
//
// Every error is raised with RaiseError(ErrorCode, ...) carrying ErrorDBName, ErrorTableName, a message
// ending in " in " + ErrorContext, and a line and column. After an error the tree keeps whatever was
// set before it. A verifier belongs to one statement or cursor and is used by one thread at a time; it
// keeps no state between calls apart from its settings.

#include "engine/expr/data_type_set.h"
#include "engine/expr/exp_token.h"
#include "engine/runtime/path_names.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qorvan {

// Resolves a column token: fills its FieldNumber, DataType, SubType, DataSize, DataDecimals and
// DataSource and answers true, or answers false when the column does not exist.
using pVerifyFieldCallback = std::function<bool(TExpToken& fieldToken)>;
// Attaches the table named by LASTAUTOINC or IDENT_CURRENT to the statement being verified and
// returns the object that becomes the token's DataSource (owned by the statement), or nullptr when
// the owner keeps no such tables. The name has been checked as a plain table name.
using pVerifyTableCallback = std::function<TExpObject*(const std::string& tableName)>;

class TExpressionVerifier {
public:
  // Longest plain table name LASTAUTOINC and IDENT_CURRENT accept.
  static constexpr size_t kMaxTableNameLength = qorvan::kMaxTableNameLength;
  // Largest length of a string or bytes type.
  static constexpr int32_t kMaxTypeLength = 512;
  // Largest size given to a computed text (1 MiB and its terminator): REPEAT and concatenation sizes
  // above it are cut here, as their values are NULL at evaluation.
  static constexpr int32_t kMaxComputedValueSize = 1024 * 1024 + 1;

  // Owner is kept for the owner's own use and never freed.
  explicit TExpressionVerifier(void* owner = nullptr) : FOwner(owner) {}
  virtual ~TExpressionVerifier() = default;
  TExpressionVerifier(const TExpressionVerifier&) = delete;
  TExpressionVerifier& operator=(const TExpressionVerifier&) = delete;

  // Settings made by the owner before verifying.
  uint16_t ErrorCode = 0; // 11949 for SQL statements, 10051 for cursor filters
  std::string ErrorDBName;
  std::string ErrorTableName;
  std::string ErrorContext; // "SQL statement", "filter expression"

  void* Owner() const { return FOwner; }
  // Without a field callback columns keep type 0. Either callback may be empty.
  void SetFieldCallback(pVerifyFieldCallback callback) { FFieldCallback = std::move(callback); }
  void SetTableCallback(pVerifyTableCallback callback) { FTableCallback = std::move(callback); }

  // ---- The walk --------------------------------------------------------------------------------
  // Verifies the whole tree from its root (no parent). AllowUnknownTypes lets operands of type 0 pass
  // every type check; TransformBooleans turns boolean and integer operands of NOT, AND, OR (or a lone
  // root) into comparisons with TRUE. The root token object stays the root.
  void VerifyExpression(TExpToken& expression, bool transformBooleans, bool allowUnknownTypes);
  // Verifies one token after its operands and links it to Parent (nullptr for a root).
  void VerifyExpToken(TExpToken& token, TExpToken* parent, bool allowUnknownTypes, bool transformBooleans);
  // The result rule of IF, IFNULL, COALESCE, NULLIF and CASE results over the arguments from First on.
  void VerifyResultArguments(std::string_view name, int first, bool allowUnknownTypes, bool transformBooleans,
                             TExpToken& token);
  // When TransformBooleans is set and the token is boolean or an integer with no parent or a NOT, AND or
  // OR parent: the token becomes "copy = TRUE" in place (its former self, arguments included, moves to
  // a new left operand).
  void TransformBooleanExpToken(TExpToken& token, bool transformBooleans);

  // ---- Type checks (raise the expected-type error) ------------------------------------------------
  // Passes when AllowUnknownTypes and the type is 0, or when DataType and SubType are in the sets.
  void CheckTypes(const TExpToken& token, const TDataTypeSet& dataTypes, const TSubTypeSet& subTypes,
                  bool allowUnknownTypes);
  // A string (plain, fixed char, GUID) or a memo.
  void CheckStringTypes(const TExpToken& token, bool allowUnknownTypes);
  void CheckBlobTypes(const TExpToken& token, bool allowUnknownTypes);
  void CheckStringNumericDateTimeTypes(const TExpToken& token, bool allowUnknownTypes);
  void CheckBooleanTypes(const TExpToken& token, bool allowUnknownTypes);
  void CheckNumericTypes(const TExpToken& token, bool allowUnknownTypes);
  void CheckNumericDateTimeTypes(const TExpToken& token, bool allowUnknownTypes);
  void CheckIntegerTypes(const TExpToken& token, bool allowUnknownTypes);
  void CheckDateTimeTypes(const TExpToken& token, bool allowUnknownTypes);
  // NOT needs a boolean; unary minus and plus need a number; other operators pass.
  void CheckUnaryTypes(TExpOperator op, const TExpToken& left, bool allowUnknownTypes);
  // The left operand, then the right one by the left's type. A left operand that passes only because
  // its type is unknown leaves the right one unchecked.
  void CheckBinaryTypes(TExpOperator op, const TExpToken& left, const TExpToken& right,
                        bool allowUnknownTypes);
  // Whether two values are interchangeable (neighbouring results, a custom function's parameter and
  // its argument).
  void CheckArgumentTypes(const TExpToken& left, const TExpToken& right, bool allowUnknownTypes);
  // Whether Source converts to the type of Dest (a CAST token); wide char targets are refused.
  void CheckCastTypes(const TExpToken& source, const TExpToken& dest, bool allowUnknownTypes);

  // ---- Results --------------------------------------------------------------------------------
  static uint8_t GetUnaryResultType(TExpOperator op, uint8_t operandType);
  static uint8_t GetUnaryResultSubType(TExpOperator op, uint8_t operandSubType);
  // 0 when no rule gives a type for the pair in either order.
  static uint8_t GetBinaryResultType(TExpOperator op, uint8_t leftType, uint8_t rightType);
  static uint8_t GetBinaryResultSubType(TExpOperator op, uint8_t leftType, uint8_t leftSubType,
                                        uint8_t rightType, uint8_t rightSubType);
  // Sizes a CAST target or a column type from its length (argument 1) and scale (argument 2) and checks
  // them; argument 0 is the value converted by a CAST.
  void VerifyDataTypeToken(TExpToken& token);
  // When Left is a date, time or timestamp and Right a string constant, Right's text is converted in
  // place to Left's type (its SubType stays); a text that does not read raises the expected-type error
  // naming Date, Time, or Timestamp at Right.
  void VerifyDateTimeLiteral(const TExpToken& left, TExpToken& right);

  // ---- Messages -------------------------------------------------------------------------------
  // "NULL, SmallInt, ..., or BCD expression".
  static std::string DataTypesAsString(const TDataTypeSet& dataTypes, const TSubTypeSet& subTypes);
  // "column name, or constant value".
  static std::string TokenTypesAsString(TExpTokenTypeSet kinds);
  [[noreturn]] void ExpectedTypesError(const TExpToken& token, const TDataTypeSet& dataTypes,
                                       const TSubTypeSet& subTypes);
  [[noreturn]] void ExpectedExpressionError(const TExpToken& token, std::string_view expected);
  [[noreturn]] void ExpectedTokenTypesError(const TExpToken& token, TExpTokenTypeSet kinds);
  void CheckFieldTokenType(const TExpToken& token);
  void CheckConstantTokenType(const TExpToken& token);
  void CheckFieldConstantTokenType(const TExpToken& token);
  // Message + " in " + ErrorContext at the position given, or at FindLastExpToken(Token).
  [[noreturn]] void GeneralError(int32_t line, int32_t column, std::string_view message);
  [[noreturn]] void GeneralError(const TExpToken& token, std::string_view message);

private:
  void VerifyBinary(TExpToken& token, bool allowUnknownTypes, bool transformBooleans);
  void VerifyExtBinary(TExpToken& token, bool allowUnknownTypes, bool transformBooleans);
  void VerifyField(TExpToken& token, bool transformBooleans);
  void VerifyFunction(TExpToken& token, bool allowUnknownTypes, bool transformBooleans);
  void VerifyCast(TExpToken& token, bool allowUnknownTypes, bool transformBooleans);
  void VerifyExtract(TExpToken& token, bool allowUnknownTypes, bool transformBooleans);
  void VerifyAutoIncTable(TExpToken& token, bool allowUnknownTypes, bool transformBooleans);
  void VerifyCustomFunction(TExpToken& token, bool allowUnknownTypes, bool transformBooleans);
  // Verifies argument Index with Token as parent and returns it; a missing argument raises the
  // missing-expression error at Token.
  TExpToken& VerifyArgument(TExpToken& token, int index, bool allowUnknownTypes, bool transformBooleans);
  TExpToken& RequireArgument(const TExpToken& token, int index);
  // The right operand's sets under = for a left operand of known type (shared by the binary rules).
  void CheckEqualRight(const TExpToken& left, const TExpToken& right, bool allowUnknownTypes);

  void* FOwner;
  pVerifyFieldCallback FFieldCallback;
  pVerifyTableCallback FTableCallback;
};

} // namespace qorvan
