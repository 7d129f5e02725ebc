// The verifier's type checks: which types and subtypes each operator, argument and CAST accepts.

#include "engine/expr/expression_verifier.h"

namespace qorvan {
namespace {

// Memo is a subtype of BLOB, so both fields have to match; only this kind of BLOB counts as text
// in the rules below.
bool IsMemo(const TExpToken& token) {
  return token.DataType == dtBlob && token.SubType == stMemo;
}

// Operands of = and <>, and the left value of argument compatibility: anything but wide char.
constexpr TDataTypeSet kEqualLeftTypes = kAllValueTypes;
// Operands of ordering comparisons: anything but boolean, and no graphic BLOB.
constexpr TDataTypeSet kOrderLeftTypes =
    TDataTypeSet{dtString, dtBlob} + kNumberTypes + kDateTimeTypes + kBytesTypes;
// stPlain is needed for strings and numbers, so a plain BLOB passes this left check as well;
// CheckEqualRight then refuses every known type on its right.
constexpr TSubTypeSet kOrderLeftSubTypes{stPlain, stMoney, stMemo, stAutoInc, stFixedChar, stGuid};
constexpr TDataTypeSet kAddLeftTypes = TDataTypeSet{dtString, dtBlob} + kNumberTypes + kDateTimeTypes;
// Text is absent here because only + joins texts.
constexpr TDataTypeSet kSubtractLeftTypes = kNumberTypes + kDateTimeTypes;

} // namespace

// Type and subtype are looked up separately, so the two sets admit every combination of their
// members. A caller that must tie a subtype to one type has to split the call, as CheckStringTypes
// does. A mismatch is raised through ExpectedTypesError, which lists the allowed sets in the
// message.
void TExpressionVerifier::CheckTypes(const TExpToken& token, const TDataTypeSet& dataTypes,
                                     const TSubTypeSet& subTypes, bool allowUnknownTypes) {
  if (allowUnknownTypes && token.DataType == dtUnknown)
    return;
  if (!dataTypes.Contains(token.DataType) || !subTypes.Contains(token.SubType))
    ExpectedTypesError(token, dataTypes, subTypes);
}

// Two calls keep the pairs apart: a single call with {dtString, dtBlob} and {stPlain, stMemo}
// would also let a plain BLOB through.
void TExpressionVerifier::CheckStringTypes(const TExpToken& token, bool allowUnknownTypes) {
  if (token.DataType == dtString)
    CheckTypes(token, {dtString}, kStringSubTypes, allowUnknownTypes);
  else
    CheckTypes(token, {dtBlob}, {stMemo}, allowUnknownTypes);
}

void TExpressionVerifier::CheckBlobTypes(const TExpToken& token, bool allowUnknownTypes) {
  CheckTypes(token, {dtBlob}, {stPlain, stMemo, stGraphic}, allowUnknownTypes);
}

void TExpressionVerifier::CheckStringNumericDateTimeTypes(const TExpToken& token, bool allowUnknownTypes) {
  CheckTypes(token, TDataTypeSet{dtString} + kNumberTypes + kDateTimeTypes,
             {stPlain, stMoney, stAutoInc, stFixedChar, stGuid}, allowUnknownTypes);
}

// Conditions of IF and CASE go through here and may be integers, while the operators AND, OR and
// NOT insist on dtBoolean.
void TExpressionVerifier::CheckBooleanTypes(const TExpToken& token, bool allowUnknownTypes) {
  CheckTypes(token, TDataTypeSet{dtBoolean} + kIntegerTypes, kIntegerSubTypes, allowUnknownTypes);
}

void TExpressionVerifier::CheckNumericTypes(const TExpToken& token, bool allowUnknownTypes) {
  CheckTypes(token, kNumberTypes, kNumberSubTypes, allowUnknownTypes);
}

void TExpressionVerifier::CheckNumericDateTimeTypes(const TExpToken& token, bool allowUnknownTypes) {
  CheckTypes(token, kNumberTypes + kDateTimeTypes, kNumberSubTypes, allowUnknownTypes);
}

void TExpressionVerifier::CheckIntegerTypes(const TExpToken& token, bool allowUnknownTypes) {
  CheckTypes(token, kIntegerTypes, kIntegerSubTypes, allowUnknownTypes);
}

void TExpressionVerifier::CheckDateTimeTypes(const TExpToken& token, bool allowUnknownTypes) {
  CheckTypes(token, kDateTimeTypes, kPlainSubTypes, allowUnknownTypes);
}

// An operator other than these three passes without a check.
void TExpressionVerifier::CheckUnaryTypes(TExpOperator op, const TExpToken& left, bool allowUnknownTypes) {
  if (op == eoNOT)
    CheckTypes(left, {dtBoolean}, kPlainSubTypes, allowUnknownTypes);
  else if (op == eoMINUS || op == eoPLUS)
    CheckNumericTypes(left, allowUnknownTypes);
}

// Chooses the set for the right side from the type of the left. The rule is not symmetric: an
// integer on the left accepts a boolean or a float, a boolean accepts integers but no float, and a
// float refuses a boolean. A left type without a branch, such as dtUnknown, leaves the right side
// unchecked.
void TExpressionVerifier::CheckEqualRight(const TExpToken& left, const TExpToken& right,
                                          bool allowUnknownTypes) {
  const uint8_t type = left.DataType;
  if (type == dtString || IsMemo(left)) {
    // In the second call the right side is known not to be a string; dtString stays in that set so
    // that the error message names the string types along with the memo.
    if (right.DataType == dtString)
      CheckTypes(right, {dtString}, kStringSubTypes, allowUnknownTypes);
    else
      CheckTypes(right, {dtString, dtBlob}, kStringOrMemoSubTypes, allowUnknownTypes);
  } else if (type == dtBlob) {
    // With empty sets the message reads "Expected NULL expression", and an unknown type still
    // passes when it is allowed.
    CheckTypes(right, {}, {}, allowUnknownTypes); // a BLOB that is no memo compares with nothing
  } else if (type == dtDate || type == dtTimeStamp) {
    // Dates and timestamps compare with each other, but a time compares only with a time.
    CheckTypes(right, {dtDate, dtTimeStamp}, kPlainSubTypes, allowUnknownTypes);
  } else if (type == dtTime) {
    CheckTypes(right, {dtTime}, kPlainSubTypes, allowUnknownTypes);
  } else if (type == dtBoolean) {
    CheckTypes(right, TDataTypeSet{dtBoolean} + kIntegerTypes, kIntegerSubTypes, allowUnknownTypes);
  } else if (kIntegerTypes.Contains(type)) {
    CheckTypes(right, TDataTypeSet{dtBoolean} + kNumberTypes, kNumberSubTypes, allowUnknownTypes);
  } else if (type == dtFloat || type == dtBcd) {
    CheckNumericTypes(right, allowUnknownTypes);
  } else if (kBytesTypes.Contains(type)) {
    CheckTypes(right, kBytesTypes, kPlainSubTypes, allowUnknownTypes);
  }
}

// Checks the left operand against the set of the operator, then the right against a set chosen by
// the left type. When the left type is unknown and that is allowed, the right side is not checked
// under any operator, because there is no type to choose by.
void TExpressionVerifier::CheckBinaryTypes(TExpOperator op, const TExpToken& left, const TExpToken& right,
                                           bool allowUnknownTypes) {
  const uint8_t type = left.DataType;
  switch (op) {
  case eoAND:
  case eoOR:
    CheckTypes(left, {dtBoolean}, kPlainSubTypes, allowUnknownTypes);
    if (type == dtBoolean)
      CheckTypes(right, {dtBoolean}, kPlainSubTypes, allowUnknownTypes);
    return;
  case eoEQ:
  case eoNE:
    CheckTypes(left, kEqualLeftTypes, kAllButWideSubTypes, allowUnknownTypes);
    CheckEqualRight(left, right, allowUnknownTypes);
    return;
  case eoGT:
  case eoLT:
  case eoGE:
  case eoLE:
    CheckTypes(left, kOrderLeftTypes, kOrderLeftSubTypes, allowUnknownTypes);
    // Stricter than equality for integers: 5 = TRUE passes CheckEqualRight, but 5 < TRUE is
    // refused here.
    if (kNumberTypes.Contains(type))
      CheckNumericTypes(right, allowUnknownTypes);
    else if (!kBytesTypes.Contains(type))
      CheckEqualRight(left, right, allowUnknownTypes);
    return;
  case eoADD:
    CheckTypes(left, kAddLeftTypes, kOrderLeftSubTypes, allowUnknownTypes);
    // Integers and dates or times add in either order, while a float or BCD on the left takes
    // numbers only. Two dates cannot be added.
    if (type == dtString || type == dtBlob)
      CheckEqualRight(left, right, allowUnknownTypes);
    else if (kIntegerTypes.Contains(type))
      CheckTypes(right, kNumberTypes + kDateTimeTypes, kNumberSubTypes, allowUnknownTypes);
    else if (type == dtFloat || type == dtBcd)
      CheckNumericTypes(right, allowUnknownTypes);
    else if (kDateTimeTypes.Contains(type))
      CheckIntegerTypes(right, allowUnknownTypes);
    return;
  case eoSUB:
    CheckTypes(left, kSubtractLeftTypes, kNumberSubTypes, allowUnknownTypes);
    // A number takes only a number away, so 5 - date is refused although 5 + date passes. A date
    // accepts a date or an integer on its right but no timestamp; a timestamp accepts all the date
    // and time types.
    if (kNumberTypes.Contains(type))
      CheckNumericTypes(right, allowUnknownTypes);
    else if (type == dtDate)
      CheckTypes(right, TDataTypeSet{dtDate} + kIntegerTypes, kIntegerSubTypes, allowUnknownTypes);
    else if (type == dtTime)
      CheckTypes(right, TDataTypeSet{dtTime} + kIntegerTypes, kIntegerSubTypes, allowUnknownTypes);
    else if (type == dtTimeStamp)
      CheckTypes(right, kDateTimeTypes + kIntegerTypes, kIntegerSubTypes, allowUnknownTypes);
    return;
  case eoMUL:
  case eoDIV:
    CheckNumericTypes(left, allowUnknownTypes);
    if (type != dtUnknown)
      CheckNumericTypes(right, allowUnknownTypes);
    return;
  case eoMOD:
    CheckIntegerTypes(left, allowUnknownTypes);
    if (type != dtUnknown)
      CheckIntegerTypes(right, allowUnknownTypes);
    return;
  default:
    return;
  }
}

// Tests whether the right value can serve where the left one is expected, as a parameter or a
// neighbouring result. It differs from equality for BLOBs: one that is no memo accepts other BLOBs
// here, where CheckEqualRight would refuse them.
void TExpressionVerifier::CheckArgumentTypes(const TExpToken& left, const TExpToken& right,
                                             bool allowUnknownTypes) {
  CheckTypes(left, kEqualLeftTypes, kAllButWideSubTypes, allowUnknownTypes);
  const uint8_t type = left.DataType;
  if (IsMemo(left)) {
    if (right.DataType == dtString)
      CheckTypes(right, {dtString}, kStringSubTypes, allowUnknownTypes);
    else
      CheckTypes(right, {dtBlob}, {stMemo}, allowUnknownTypes);
  } else if (type == dtBlob) {
    CheckBlobTypes(right, allowUnknownTypes);
  } else {
    CheckEqualRight(left, right, allowUnknownTypes);
  }
}

// VerifyCast passes the CAST token itself as dest, so its DataType is the target. String, bytes
// and BLOB targets have no branch below, and their source may be of any type.
void TExpressionVerifier::CheckCastTypes(const TExpToken& source, const TExpToken& dest,
                                         bool allowUnknownTypes) {
  CheckTypes(dest, kEqualLeftTypes, kAllButWideSubTypes, allowUnknownTypes);
  const uint8_t target = dest.DataType;
  // Used for the date and time targets, where it refuses a GUID string. A date target also refuses
  // a time source, and a time target a date source, but both accept a timestamp.
  constexpr TSubTypeSet kTextualSubTypes{stPlain, stFixedChar};
  if (target == dtBoolean || kNumberTypes.Contains(target))
    CheckTypes(source, TDataTypeSet{dtString, dtBoolean} + kNumberTypes + kBytesTypes,
               {stPlain, stMoney, stAutoInc, stFixedChar}, allowUnknownTypes);
  else if (target == dtDate)
    CheckTypes(source, TDataTypeSet{dtString, dtDate, dtTimeStamp} + kBytesTypes, kTextualSubTypes,
               allowUnknownTypes);
  else if (target == dtTime)
    CheckTypes(source, TDataTypeSet{dtString, dtTime, dtTimeStamp} + kBytesTypes, kTextualSubTypes,
               allowUnknownTypes);
  else if (target == dtTimeStamp)
    CheckTypes(source, TDataTypeSet{dtString} + kDateTimeTypes + kBytesTypes, kTextualSubTypes,
               allowUnknownTypes);
}

} // namespace qorvan
