// The verifier's walk over a tree: operators, predicates, columns, constants and the boolean
// transformation.

#include "engine/expr/expression_verifier.h"

#include <algorithm>
#include <memory>

namespace qorvan {
namespace {

// Stored size of each result type of a binary operator (string handled by the caller).
int32_t ResultTypeSize(uint8_t type) {
  switch (type) {
  case dtBoolean:
  case dtSmallInt:
  case dtWord:
    return 2;
  case dtDate:
  case dtTime:
  case dtInteger:
    return 4;
  case dtBlob:
  case dtFloat:
  case dtTimeStamp:
  case dtLargeInt:
    return 8;
  case dtBcd:
    return kBcdValueSize;
  default:
    return 0;
  }
}

bool IsTextOrBlob(uint8_t type) {
  return type == dtString || type == dtBlob;
}

void SetBooleanResult(TExpToken& token) {
  token.DataType = dtBoolean;
  token.SubType = stPlain;
  token.SetDataSize(2);
  token.DataDecimals = 0;
}

} // namespace

void TExpressionVerifier::VerifyExpression(TExpToken& expression, bool transformBooleans,
                                           bool allowUnknownTypes) {
  // The root has no parent, which TransformBooleanExpToken treats as a logical position: a lone
  // boolean column as the whole expression is rewritten too.
  VerifyExpToken(expression, nullptr, allowUnknownTypes, transformBooleans);
}

TExpToken& TExpressionVerifier::RequireArgument(const TExpToken& token, int index) {
  TExpToken* argument = token.GetArgumentExpToken(index);
  // The null case ends here, so callers can use the returned reference without a test of their
  // own.
  if (argument == nullptr)
    GeneralError(token.Line, token.Column, "Missing expression");
  return *argument;
}

TExpToken& TExpressionVerifier::VerifyArgument(TExpToken& token, int index, bool allowUnknownTypes,
                                               bool transformBooleans) {
  TExpToken& argument = RequireArgument(token, index);
  VerifyExpToken(argument, &token, allowUnknownTypes, transformBooleans);
  return argument;
}

void TExpressionVerifier::VerifyExpToken(TExpToken& token, TExpToken* parent, bool allowUnknownTypes,
                                         bool transformBooleans) {
  // The parent link must be set before the switch, because TransformBooleanExpToken reads it to
  // decide whether a column or constant stands in a logical position.
  token.SetUpperExpToken(parent);
  switch (token.TokenType) {
  case etUNARY: {
    TExpToken* operand = token.LeftExpToken();
    if (operand == nullptr)
      GeneralError(token.Line, token.Column, "Missing expression");
    // The operand is verified first because its type may change on the way: under NOT, an integer
    // column can become a boolean comparison. The lines below then copy the size and decimals of
    // the rewritten operand.
    VerifyExpToken(*operand, &token, allowUnknownTypes, transformBooleans);
    CheckUnaryTypes(token.TokenOperator, *operand, allowUnknownTypes);
    token.DataType = GetUnaryResultType(token.TokenOperator, operand->DataType);
    token.SubType = GetUnaryResultSubType(token.TokenOperator, operand->SubType);
    token.SetDataSize(operand->DataSize());
    token.DataDecimals = operand->DataDecimals;
    break;
  }
  case etBINARY:
    VerifyBinary(token, allowUnknownTypes, transformBooleans);
    break;
  case etEXTBINARY:
    VerifyExtBinary(token, allowUnknownTypes, transformBooleans);
    break;
  case etFIELD:
    VerifyField(token, transformBooleans);
    break;
  case etCONST:
    // A constant keeps the type it came with; all that can happen to it here is the boolean
    // rewrite.
    TransformBooleanExpToken(token, transformBooleans);
    break;
  case etFUNC:
    VerifyFunction(token, allowUnknownTypes, transformBooleans);
    break;
  default:
    break;
  }
}

void TExpressionVerifier::VerifyBinary(TExpToken& token, bool allowUnknownTypes, bool transformBooleans) {
  TExpToken* left = token.LeftExpToken();
  TExpToken* right = token.RightExpToken();
  if (left == nullptr || right == nullptr)
    GeneralError(token.Line, token.Column, "Missing expression");
  VerifyExpToken(*left, &token, allowUnknownTypes, transformBooleans);
  VerifyExpToken(*right, &token, allowUnknownTypes, transformBooleans);
  // Literals are converted after both sides have their types and before CheckBinaryTypes, which
  // would otherwise see a date-time column paired with a string.
  VerifyDateTimeLiteral(*left, *right);
  VerifyDateTimeLiteral(*right, *left);
  const TExpOperator op = token.TokenOperator;
  CheckBinaryTypes(op, *left, *right, allowUnknownTypes);
  token.DataType = GetBinaryResultType(op, left->DataType, right->DataType);
  token.SubType = GetBinaryResultSubType(op, left->DataType, left->SubType, right->DataType, right->SubType);
  if (op == eoADD && IsTextOrBlob(left->DataType) && IsTextOrBlob(right->DataType)) {
    // Each size includes one extra byte and the result needs only one, so sizes 21 and 11 give 31.
    // The sum is made in 64 bits and capped before it is narrowed.
    const int64_t size = int64_t{left->DataSize()} + right->DataSize() - 1;
    token.SetDataSize(static_cast<int32_t>(std::min<int64_t>(size, kMaxComputedValueSize)));
    token.DataDecimals = 0;
  } else if (token.DataType == dtString) {
    token.SetDataSize(
        std::max(static_cast<uint16_t>(left->DataSize()), static_cast<uint16_t>(right->DataSize())));
    token.DataDecimals = 0;
  } else if (token.DataType != dtUnknown) {
    token.SetDataSize(ResultTypeSize(token.DataType));
    // A BCD result keeps the larger number of decimals, so 2 and 4 give 4; other types get 0. An
    // unknown result type skips this branch and leaves the token's size and decimals as they were.
    token.DataDecimals =
        token.DataType == dtBcd ? std::max(left->DataDecimals, right->DataDecimals) : uint8_t{0};
  }
}

void TExpressionVerifier::VerifyExtBinary(TExpToken& token, bool allowUnknownTypes, bool transformBooleans) {
  switch (token.TokenOperator) {
  case eoLIKE:
  case eoNOTLIKE: {
    // The third argument of LIKE is optional. The first two are required, and VerifyArgument
    // reports either one if it is absent.
    const int count = token.GetArgumentExpToken(2) != nullptr ? 3 : 2;
    for (int i = 0; i < count; ++i)
      VerifyArgument(token, i, allowUnknownTypes, transformBooleans);
    for (int i = 0; i < count; ++i)
      CheckStringTypes(*token.GetArgumentExpToken(i), allowUnknownTypes);
    break;
  }
  default: { // IN, NOT IN, BETWEEN, NOT BETWEEN and the sub-select forms of IN
    TExpToken& tested = VerifyArgument(token, 0, allowUnknownTypes, transformBooleans);
    const bool between = token.TokenOperator == eoBETWEEN || token.TokenOperator == eoNOTBETWEEN;
    // The minimum makes the loop reach arguments that are absent: BETWEEN with only two arguments
    // still asks for index 2, and RequireArgument reports the missing expression.
    const int count = std::max(token.ArgumentCount(), between ? 3 : 2);
    for (int i = 1; i < count; ++i) {
      TExpToken& other = VerifyArgument(token, i, allowUnknownTypes, transformBooleans);
      VerifyDateTimeLiteral(tested, other);
      // The tested value may itself be the literal. Once a date-time item has retyped it, later
      // string literals in the list are converted to that type, since `tested` is used again in
      // each round.
      VerifyDateTimeLiteral(other, tested);
      // Each item is checked as if compared for equality with the tested value, for BETWEEN bounds
      // as well as IN lists.
      CheckBinaryTypes(eoEQ, tested, other, allowUnknownTypes);
    }
    break;
  }
  }
  SetBooleanResult(token);
}

void TExpressionVerifier::VerifyField(TExpToken& token, bool transformBooleans) {
  // A "*" names no single column, and without a callback nothing can be looked up; both return
  // before the boolean rewrite.
  if (token.FieldName == "*" || !FFieldCallback)
    return;
  if (!FFieldCallback(token))
    ExpectedTokenTypesError(token, {etFIELD});
  // The rewrite depends on DataType, so it has to wait until the callback has accepted the column.
  TransformBooleanExpToken(token, transformBooleans);
}

void TExpressionVerifier::TransformBooleanExpToken(TExpToken& token, bool transformBooleans) {
  if (!transformBooleans)
    return;
  const uint8_t type = token.DataType;
  if (type != dtBoolean && !kIntegerTypes.Contains(type))
    return;
  const TExpToken* parent = token.UpperExpToken();
  // Only a value used directly as a condition is rewritten. In `Active AND X = 1`, Active becomes
  // `Active = TRUE`, while X and 1 have the comparison as their parent and stay as they are.
  if (parent != nullptr && parent->TokenOperator != eoNOT && parent->TokenOperator != eoAND &&
      parent->TokenOperator != eoOR)
    return;

  // The token's former self, with its arguments, moves into a new left operand.
  auto operand = TExpToken::CopyOf(token);
  operand->Line = token.Line;
  operand->Column = token.Column;
  operand->ParamExpToken = token.ParamExpToken;
  operand->FunctionDefinition = token.FunctionDefinition;
  for (int i = 0; i < token.ArgumentCount(); ++i) {
    // Ownership moves from the token to the new operand, slot by slot. Each moved argument needs
    // its parent link set to the operand, or it would still point at the token that becomes the
    // comparison.
    if (std::unique_ptr<TExpToken> argument = token.ReleaseArgumentExpToken(i)) {
      argument->SetUpperExpToken(operand.get());
      operand->SetArgumentExpToken(i, std::move(argument));
    }
  }
  token.ClearArgumentExpTokens();

  // The token is changed in place instead of being replaced, so its parent's ownership and the
  // references held by callers such as VerifyArgument stay valid.
  token.TokenType = etBINARY;
  token.TokenOperator = eoEQ;
  // A character, not a one-letter text: gcc 12 takes the copy of a short text for one that may overlap.
  token.TokenLiteral.assign(1, '=');
  // What described the column, parameter or function now lives in the operand. Left here, it would
  // make the comparison look like a column or a function call.
  token.FieldName.clear();
  token.FieldNumber = 0;
  token.SourceAlias.clear();
  token.DataSource = nullptr;
  token.IsNull = false;
  token.InvalidValue = false;
  token.PartialLength = 0;
  token.CaseInsensitive = false;
  token.ParamExpToken = nullptr;
  token.FunctionDefinition = nullptr;
  SetBooleanResult(token);
  token.SetLeftExpToken(std::move(operand));

  auto trueConstant = std::make_unique<TExpToken>();
  trueConstant->TokenType = etCONST;
  trueConstant->TokenOperator = eoCONST;
  trueConstant->TokenLiteral = "TRUE";
  trueConstant->Line = token.Line;
  trueConstant->Column = token.Column;
  // The type and size are set before the two value bytes are written below.
  SetBooleanResult(*trueConstant);
  const uint16_t one = 1;
  // TRUE is stored as a 16-bit 1, low byte first, giving the bytes 1 and 0 whatever the byte order
  // of the machine.
  trueConstant->Value()[0] = static_cast<uint8_t>(one & 0xFF);
  trueConstant->Value()[1] = static_cast<uint8_t>(one >> 8);
  token.SetRightExpToken(std::move(trueConstant));
}

} // namespace qorvan
