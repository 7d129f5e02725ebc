/*
 * Evaluates an expression and turns its value into a constant of the type of the partner it is
 * compared with. Each entry point runs the same steps: evaluate expToken, copy its value, convert
 * the copy. They differ in whether they create the constant or fill the caller's, and in whether
 * an inexact conversion is kept or undone. The conversion itself is done by
 * ConvertConstantExpToken, on top of ConvertConstantValue.
 */
#include "engine/expr/constant_folding.h"

#include "engine/runtime/data_types.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qorvan {

std::unique_ptr<TExpToken> EvaluateConstantExpToken(const TExpToken& partner, TExpToken& expToken,
                                                    const uint8_t* recordData, TExpObject* clientData,
                                                    const pEvaluateFieldCallback& fieldCallback,
                                                    uint32_t localeID, TConstantLoss* loss) {
  // The value is evaluated first: the new token's buffer is then made as a copy of it.
  EvaluateExpTokens(expToken, recordData, clientData, fieldCallback, localeID);
  auto constant = TExpToken::ValueCopyOf(expToken);
  constant->TokenType = etCONST;
  constant->TokenOperator = eoCONST;
  ConvertConstantExpToken(partner, *constant, loss);
  return constant;
}

// Fills a token that the caller owns and can use again; unlike EvaluateConstantExpToken it does
// not set TokenType or TokenOperator.
void EvaluateConstantValue(const TExpToken& partner, TExpToken& expToken, const uint8_t* recordData,
                           TExpObject* clientData, const pEvaluateFieldCallback& fieldCallback,
                           uint32_t localeID, TExpToken& constant, TConstantLoss* loss) {
  EvaluateExpTokens(expToken, recordData, clientData, fieldCallback, localeID);
  constant.CopyValue(expToken);
  ConvertConstantExpToken(partner, constant, loss);
}

namespace {

// Converts the evaluated `value`, copied into `constant`, to the partner's type where that keeps it
// exactly; else puts the value back as it came out, marked.
void ConvertExactly(const TExpToken& partner, const TExpToken& value, TExpToken& constant) {
  TConstantLoss loss;
  ConvertConstantExpToken(partner, constant, &loss);
  // Tests Changed and not just Clamped, since a cut fraction already alters a comparison: 2.5
  // against an integer column would become 2 and match rows holding 2.
  if (loss.Changed) {
    constant.CopyValue(value);
    constant.InvalidValue = true;
  }
}

} // namespace

void EvaluateExactConstantValue(const TExpToken& partner, TExpToken& expToken, const uint8_t* recordData,
                                TExpObject* clientData, const pEvaluateFieldCallback& fieldCallback,
                                uint32_t localeID, TExpToken& constant) {
  EvaluateExpTokens(expToken, recordData, clientData, fieldCallback, localeID);
  constant.CopyValue(expToken);
  // expToken still holds the evaluated value, from which the constant is restored if needed, so
  // the two must be separate tokens.
  ConvertExactly(partner, expToken, constant);
}

std::unique_ptr<TExpToken> EvaluateExactConstantExpToken(const TExpToken& partner, TExpToken& expToken,
                                                         const uint8_t* recordData, TExpObject* clientData,
                                                         const pEvaluateFieldCallback& fieldCallback,
                                                         uint32_t localeID) {
  EvaluateExpTokens(expToken, recordData, clientData, fieldCallback, localeID);
  auto constant = TExpToken::ValueCopyOf(expToken);
  constant->TokenType = etCONST;
  constant->TokenOperator = eoCONST;
  ConvertExactly(partner, expToken, *constant);
  return constant;
}

// Strings and values already of the partner's type are left alone and report no loss. In other
// cases the constant takes over the partner's type, subtype, decimals and size, even when it is
// NULL.
void ConvertConstantExpToken(const TExpToken& partner, TExpToken& constant, TConstantLoss* loss) {
  TConstantLoss result;
  if (constant.DataType != dtString && constant.DataType != partner.DataType) {
    const int32_t size = std::max(partner.DataSize(), 0);
    // At least kBcdValueSize bytes, because the conversion writes the full size of the target type
    // whatever the partner's DataSize says. A separate buffer also keeps the constant's own value
    // readable until the conversion is done.
    std::vector<uint8_t> work(std::max<size_t>(static_cast<size_t>(size), kBcdValueSize), 0);
    bool lost = false;
    if (!constant.IsNull && constant.Value() != nullptr)
      ConvertConstantValue(constant.DataType, constant.Value(), partner.DataType, partner.DataDecimals,
                           work.data(), lost, &result);
    constant.DataType = partner.DataType;
    constant.SubType = partner.SubType;
    constant.DataDecimals = partner.DataDecimals;
    // The size is set before the copy, so that Value() has room for the converted bytes.
    constant.SetDataSize(size);
    if (!constant.IsNull && size > 0)
      std::memcpy(constant.Value(), work.data(), static_cast<size_t>(size));
    // Only clamping marks the value here: 40000 for a smallint partner is stored as 32767 and
    // marked, while 2.5 cut to 2 shows only in loss.
    if (lost)
      constant.InvalidValue = true;
  }
  if (loss != nullptr)
    *loss = result;
}

} // namespace qorvan
