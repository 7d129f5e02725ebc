// The verifier's result rules: result types and subtypes of operators, the sizing of data type tokens
// and the conversion of date-time literals.

#include "engine/expr/exp_values.h"
#include "engine/expr/expression_verifier.h"
#include "engine/runtime/import_export_values.h"

namespace qorvan {
namespace {

// smallint, integer and word: the integers narrower than largeint.
bool IsShortInteger(uint8_t type) {
  return type == dtSmallInt || type == dtInteger || type == dtWord;
}

// The arithmetic rows shared by +, - and *.
uint8_t ArithmeticResult(uint8_t left, uint8_t right) {
  // Two narrow integers widen to integer, so smallint times word gives integer. Paired with
  // largeint, float or BCD, a narrow integer takes the other operand's type.
  if (IsShortInteger(left)) {
    if (IsShortInteger(right))
      return dtInteger;
    if (right == dtLargeInt || right == dtFloat || right == dtBcd)
      return right;
  } else if (left == dtLargeInt) {
    if (kIntegerTypes.Contains(right))
      return dtLargeInt;
    if (right == dtFloat || right == dtBcd)
      return right;
  } else if (left == dtFloat) {
    if (kNumberTypes.Contains(right))
      return dtFloat;
  } else if (left == dtBcd) {
    // BCD stays BCD with integers and with BCD, but gives way to float.
    if (kIntegerTypes.Contains(right) || right == dtBcd)
      return dtBcd;
    if (right == dtFloat)
      return dtFloat;
  }
  // Unknown is not yet an error here: GetBinaryResultType tries the rule again with the operands
  // exchanged.
  return dtUnknown;
}

uint8_t AddResult(uint8_t left, uint8_t right) {
  if (left == dtString && right == dtString)
    return dtString;
  if ((left == dtString && right == dtBlob) || (left == dtBlob && (right == dtString || right == dtBlob)))
    return dtBlob;
  // Adding an integer to a date-time value keeps the date-time type, whichever side the integer
  // stands on. These pairs must be caught here because ArithmeticResult has no rows for them.
  if (kDateTimeTypes.Contains(left) && kIntegerTypes.Contains(right))
    return left;
  if (kIntegerTypes.Contains(left) && kDateTimeTypes.Contains(right))
    return right;
  return ArithmeticResult(left, right);
}

uint8_t SubtractResult(uint8_t left, uint8_t right) {
  if (left == dtDate || left == dtTime) {
    // The difference of two dates or of two times is an integer, while any difference that starts
    // from a timestamp is a float.
    if (right == left)
      return dtInteger;
    if (kIntegerTypes.Contains(right))
      return left;
    return dtUnknown;
  }
  if (left == dtTimeStamp) {
    if (kDateTimeTypes.Contains(right))
      return dtFloat;
    if (kIntegerTypes.Contains(right))
      return dtTimeStamp;
    return dtUnknown;
  }
  return ArithmeticResult(left, right);
}

uint8_t DivideResult(uint8_t left, uint8_t right) {
  if (kIntegerTypes.Contains(left)) {
    // Dividing two integers gives float, so the type of 7 / 2 leaves room for the fraction.
    if (kIntegerTypes.Contains(right) || right == dtFloat)
      return dtFloat;
    if (right == dtBcd)
      return dtBcd;
    return dtUnknown;
  }
  if (left == dtFloat)
    return kNumberTypes.Contains(right) ? dtFloat : dtUnknown;
  if (left == dtBcd) {
    if (kIntegerTypes.Contains(right) || right == dtBcd)
      return dtBcd;
    if (right == dtFloat)
      return dtFloat;
  }
  return dtUnknown;
}

uint8_t ModResult(uint8_t left, uint8_t right) {
  if (IsShortInteger(left)) {
    // MOD is defined for integers alone; a float or BCD operand ends as unknown in either order.
    if (IsShortInteger(right))
      return dtInteger;
    if (right == dtLargeInt)
      return dtLargeInt;
  } else if (left == dtLargeInt && kIntegerTypes.Contains(right)) {
    return dtLargeInt;
  }
  return dtUnknown;
}

uint8_t LookUpBinaryResult(TExpOperator op, uint8_t left, uint8_t right) {
  switch (op) {
  case eoEQ:
  case eoNE:
  case eoGT:
  case eoLT:
  case eoGE:
  case eoLE:
  case eoAND:
  case eoOR:
    // Comparisons and AND/OR are boolean whatever the operand types. The pairing itself is judged
    // by CheckBinaryTypes, which VerifyBinary calls before it asks for the result type.
    return dtBoolean;
  case eoADD:
    return AddResult(left, right);
  case eoSUB:
    return SubtractResult(left, right);
  case eoMUL:
    return ArithmeticResult(left, right);
  case eoDIV:
    return DivideResult(left, right);
  case eoMOD:
    return ModResult(left, right);
  default:
    return dtUnknown;
  }
}

} // namespace

uint8_t TExpressionVerifier::GetUnaryResultType(TExpOperator op, uint8_t operandType) {
  if (op == eoNOT)
    return dtBoolean;
  // A sign keeps the operand's type, and GetUnaryResultSubType keeps its subtype as well, so a
  // negated money value is still money.
  if (op == eoMINUS || op == eoPLUS)
    return operandType;
  return dtUnknown;
}

uint8_t TExpressionVerifier::GetUnaryResultSubType(TExpOperator op, uint8_t operandSubType) {
  return op == eoMINUS || op == eoPLUS ? operandSubType : stPlain;
}

uint8_t TExpressionVerifier::GetBinaryResultType(TExpOperator op, uint8_t leftType, uint8_t rightType) {
  const uint8_t result = LookUpBinaryResult(op, leftType, rightType);
  // The second lookup with exchanged operands serves pairs listed in one order only. Date minus
  // timestamp is unknown at first, then found as timestamp minus date, which gives float.
  return result != dtUnknown ? result : LookUpBinaryResult(op, rightType, leftType);
}

uint8_t TExpressionVerifier::GetBinaryResultSubType(TExpOperator op, uint8_t leftType, uint8_t leftSubType,
                                                    uint8_t rightType, uint8_t rightSubType) {
  // Joining with a BLOB gives a memo. This mirrors the string and BLOB rows of AddResult and has
  // to come before the money rule, which also covers eoADD.
  if (op == eoADD && (leftType == dtBlob || (leftType == dtString && rightType == dtBlob)))
    return stMemo;
  // Money passes through the four basic operations, so money times integer is money; comparisons
  // and MOD give the plain subtype.
  if ((op == eoADD || op == eoSUB || op == eoMUL || op == eoDIV) &&
      (leftSubType == stMoney || rightSubType == stMoney) && kNumberTypes.Contains(rightType))
    return stMoney;
  return stPlain;
}

void TExpressionVerifier::VerifyDataTypeToken(TExpToken& token) {
  static constexpr const char* kLengthMessage =
      "Length argument must be greater than 0 and less than or equal to 512";
  const TExpToken* value = token.GetArgumentExpToken(0);
  TExpToken* length = token.GetArgumentExpToken(1);
  TExpToken* scale = token.GetArgumentExpToken(2);
  // The type is checked before the value bytes are read according to it. The lambda dereferences
  // `length`, so its callers test for null first.
  auto readLength = [&]() {
    CheckIntegerTypes(*length, false);
    return GetIntegerValue(length->DataType, length->Value());
  };
  switch (token.DataType) {
  case dtString:
    // A GUID has a fixed size, and a length argument is not looked at.
    if (token.SubType == stGuid) {
      token.SetDataSize(39);
    } else if (length != nullptr) {
      const int64_t n = readLength();
      // Wide characters count double against the limit: with the 512 named in the message, a
      // length of 256 gives 512 and passes, while 257 gives 514 and fails. The 64-bit arithmetic
      // keeps a large 32-bit length from wrapping before the check.
      const int64_t checked = token.SubType == stWideChar ? 2 * n : n;
      if (checked < 1 || checked > kMaxTypeLength)
        GeneralError(token, kLengthMessage);
      // Strings hold one byte more than their length, so length 20 gives size 21. VerifyBinary
      // relies on this when it subtracts one for a joined string.
      token.SetDataSize(static_cast<int32_t>(n + 1));
    } else {
      // Without a length the size comes from the converted value, or is 10 when there is no value
      // either.
      token.SetDataSize(value != nullptr ? value->DataSize() : 10);
    }
    break;
  case dtDate:
  case dtTime:
  case dtInteger:
    token.SetDataSize(4);
    break;
  case dtBoolean:
  case dtSmallInt:
  case dtWord:
    token.SetDataSize(2);
    break;
  case dtFloat:
  case dtTimeStamp:
  case dtLargeInt:
    token.SetDataSize(8);
    break;
  case dtBcd:
    token.SetDataSize(kBcdValueSize);
    // The size of a BCD is fixed, so the length has no effect on it. The scale is read only when
    // both arguments are present; otherwise DataDecimals stays as it was.
    if (length != nullptr && scale != nullptr) {
      CheckIntegerTypes(*scale, false);
      const int32_t decimals = GetIntegerValue(scale->DataType, scale->Value());
      // The range is tested before the cast to uint8_t, which would turn -1 into 255.
      if (decimals < 0 || decimals > 4)
        GeneralError(
            *scale,
            "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0");
      token.DataDecimals = static_cast<uint8_t>(decimals);
    }
    break;
  case dtBlob:
    if (value != nullptr)
      token.SetDataSize(value->DataSize());
    break;
  case dtBytes:
  case dtVarBytes: {
    // Byte types get no extra byte, unlike strings. The size taken from a value goes through the
    // same limit as an explicit length, so an oversized value is reported too.
    const int64_t n = length != nullptr ? readLength() : (value != nullptr ? value->DataSize() : 10);
    if (n < 1 || n > kMaxTypeLength)
      GeneralError(token, kLengthMessage);
    token.SetDataSize(static_cast<int32_t>(n));
    break;
  }
  default:
    break;
  }
}

void TExpressionVerifier::VerifyDateTimeLiteral(const TExpToken& left, TExpToken& right) {
  // Only a string constant facing a date-time operand is converted; any other pair returns
  // untouched. Callers therefore call this twice with the operands exchanged, without knowing
  // which side holds the literal.
  if (!kDateTimeTypes.Contains(left.DataType) || right.TokenType != etCONST || right.DataType != dtString)
    return;
  if (right.Value() == nullptr ||
      !ConvertDateTimeLiteral(right.Value(), left.DataType, static_cast<size_t>(right.ValueBufferSize())))
    ExpectedTypesError(right, kDateTimeTypes, kPlainSubTypes);
  // Once retyped, the literal is no string any more, so the caller's second call with exchanged
  // operands leaves the pair alone.
  right.DataType = left.DataType;
  right.SetDataSize(left.DataType == dtTimeStamp ? 8 : 4); // the stored size of the left operand's type
  right.DataDecimals = left.DataDecimals;
}

} // namespace qorvan
