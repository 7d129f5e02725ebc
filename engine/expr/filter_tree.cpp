#include "engine/expr/filter_tree.h"

#include "engine/expr/constant_folding.h"
#include "engine/expr/exp_tree.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/runtime/data_types.h"

#include <cstring>
#include <string>

namespace qorvan {

namespace {

using TTokenPtr = std::unique_ptr<TExpToken>;

bool IsComparison(TExpOperator op) {
  return op >= eoEQ && op <= eoLE;
}

// A new token with every attribute of the source and no operands or arguments.
TTokenPtr CopyToken(const TExpToken& source) {
  auto copy = TExpToken::CopyOf(source);
  return copy;
}

TTokenPtr BooleanTrue() {
  auto token = std::make_unique<TExpToken>();
  token->TokenType = etCONST;
  token->TokenOperator = eoCONST;
  token->TokenLiteral = "TRUE";
  token->DataType = dtBoolean;
  token->SetDataSize(2);
  const uint16_t one = 1;
  std::memcpy(token->Value(), &one, sizeof one);
  return token;
}

// UPPER(column) or LOWER(column) against UPPER or LOWER of the same function.
bool IsCaseInsensitivePair(const TExpToken* fieldSide, const TExpToken* other) {
  return IsCaseConversionOfFieldExpToken(fieldSide) && IsCaseConversionExpToken(other) &&
         fieldSide->TokenOperator == other->TokenOperator;
}

// The text of a non-NULL text constant, else nothing.
bool ConstantText(const TExpToken* token, std::string& text) {
  if (token == nullptr || token->TokenType != etCONST || token->DataType != dtString || token->IsNull ||
      token->Value() == nullptr)
    return false;
  const char* bytes = reinterpret_cast<const char*>(token->Value());
  text.assign(bytes, strnlen(bytes, static_cast<size_t>(token->ValueBufferSize())));
  return true;
}

void CutConstantText(TExpToken& constant, const std::string& text) {
  constant.SetDataSize(static_cast<int32_t>(text.size()) + 1);
  std::memcpy(constant.Value(), text.c_str(), text.size() + 1);
}

// Turns a copied = or <> token into the comparison of two TRUE constants (= always holds, <> never).
void MakeConstantComparison(TExpToken& token) {
  token.TokenType = etBINARY;
  token.PartialLength = 0;
  token.ClearArgumentExpTokens();
  token.SetLeftExpToken(BooleanTrue());
  token.SetRightExpToken(BooleanTrue());
}

class TFilterBuilder {
public:
  TFilterBuilder(TExpObject* clientData, const pEvaluateFieldCallback& fieldCallback, uint32_t localeID,
                 TFilterBuildOptions options)
      : FClientData(clientData), FFieldCallback(fieldCallback), FLocaleID(localeID), FOptions(options) {}

  TTokenPtr Build(TExpToken& token) {
    switch (token.TokenType) {
    case etUNARY:
      if (!ExpTokensContainField(token.LeftExpToken()))
        return FoldSelf(token);
      return WithOperands(token, /*foldRightAgainstLeft=*/false);
    case etBINARY:
      if (IsComparison(token.TokenOperator))
        return BuildComparison(token);
      return WithOperands(token, false);
    case etCOMPARE:
      // Already a filter comparison (a search tree built by a cursor): keep its settings.
      return WithOperands(token, true);
    case etEXTBINARY:
      return BuildExtended(token);
    case etFIELD:
    case etCONST:
      return CopyToken(token);
    case etFUNC: {
      TTokenPtr copy = CopyToken(token);
      for (int i = 0; i < token.ArgumentCount(); ++i)
        if (TExpToken* argument = token.GetArgumentExpToken(i))
          copy->SetArgumentExpToken(i, BuildOrFoldSelf(*argument));
      return copy;
    }
    default:
      return nullptr;
    }
  }

private:
  TTokenPtr BuildOrFoldSelf(TExpToken& token) {
    return ExpTokensContainField(&token) ? Build(token) : FoldSelf(token);
  }

  // The folded value keeps the text it came from, so trees print as they were written.
  TTokenPtr FoldSelf(TExpToken& token) {
    TTokenPtr constant =
        EvaluateConstantExpToken(token, token, nullptr, FClientData, FFieldCallback, FLocaleID);
    constant->TokenLiteral = ExpTokensAsString(&token);
    return constant;
  }

  // Folds `token` for comparison with `partner`. The value is computed once in its own type; it takes
  // the partner's type only when that keeps it exactly, else it stays as computed and is marked, so
  // the comparison passes the same rows as before folding.
  TTokenPtr BuildOrFoldAgainst(const TExpToken& partner, TExpToken& token) {
    if (ExpTokensContainField(&token))
      return Build(token);
    TTokenPtr constant =
        EvaluateExactConstantExpToken(partner, token, nullptr, FClientData, FFieldCallback, FLocaleID);
    constant->TokenLiteral = ExpTokensAsString(&token);
    return constant;
  }

  // Copies unary, binary and compare tokens: operands with fields are built, others folded (the right
  // one against the left operand when asked).
  TTokenPtr WithOperands(TExpToken& token, bool foldRightAgainstLeft) {
    TTokenPtr copy = CopyToken(token);
    if (TExpToken* left = token.LeftExpToken())
      copy->SetLeftExpToken(foldRightAgainstLeft ? Build(*left) : BuildOrFoldSelf(*left));
    if (TExpToken* right = token.RightExpToken())
      copy->SetRightExpToken(foldRightAgainstLeft && token.LeftExpToken() != nullptr
                                 ? BuildOrFoldAgainst(*token.LeftExpToken(), *right)
                                 : BuildOrFoldSelf(*right));
    return copy;
  }

  TTokenPtr BuildComparison(TExpToken& token) {
    TTokenPtr copy = WithOperands(token, true);
    if (IsCaseInsensitivePair(token.LeftExpToken(), token.RightExpToken()))
      copy->CaseInsensitive = true;
    std::string text;
    if ((token.TokenOperator != eoEQ && token.TokenOperator != eoNE) ||
        !ConstantText(copy->RightExpToken(), text)) {
      copy->PartialLength = 0;
      return copy;
    }
    const bool pattern = IsPartialMatchPattern(text, '*', 0);
    if (pattern || FOptions.CaseInsensitive) {
      copy->TokenType = etCOMPARE;
      copy->CaseInsensitive = FOptions.CaseInsensitive;
    }
    copy->PartialLength = 0;
    if (pattern && !FOptions.NoPartialCompare) {
      while (!text.empty() && text.back() == '*')
        text.pop_back();
      if (text.empty()) {
        MakeConstantComparison(*copy);
      } else {
        copy->PartialLength = static_cast<int32_t>(text.size());
        CutConstantText(*copy->RightExpToken(), text);
      }
    }
    return copy;
  }

  TTokenPtr BuildExtended(TExpToken& token) {
    TTokenPtr copy = CopyToken(token);
    TExpToken* subject = token.GetArgumentExpToken(0);
    switch (token.TokenOperator) {
    case eoLIKE:
    case eoNOTLIKE:
      return BuildLike(token, std::move(copy));
    case eoIN:
    case eoNOTIN:
    case eoBETWEEN:
    case eoNOTBETWEEN: {
      bool allCaseConverted = IsCaseConversionOfFieldExpToken(subject) && token.ArgumentCount() > 1;
      for (int i = 1; i < token.ArgumentCount() && allCaseConverted; ++i)
        allCaseConverted = IsCaseInsensitivePair(subject, token.GetArgumentExpToken(i));
      if (allCaseConverted)
        copy->CaseInsensitive = true;
      for (int i = 0; i < token.ArgumentCount(); ++i) {
        TExpToken* argument = token.GetArgumentExpToken(i);
        if (argument == nullptr)
          continue;
        copy->SetArgumentExpToken(i, i == 0 || subject == nullptr ? Build(*argument)
                                                                  : BuildOrFoldAgainst(*subject, *argument));
      }
      return copy;
    }
    default:
      for (int i = 0; i < token.ArgumentCount(); ++i)
        if (TExpToken* argument = token.GetArgumentExpToken(i))
          copy->SetArgumentExpToken(i, Build(*argument));
      return copy;
    }
  }

  TTokenPtr BuildLike(TExpToken& token, TTokenPtr copy) {
    TExpToken* subject = token.GetArgumentExpToken(0);
    TExpToken* pattern = token.GetArgumentExpToken(1);
    TExpToken* escapeToken = token.GetArgumentExpToken(2);
    if (subject == nullptr || pattern == nullptr)
      return copy;
    if (IsCaseInsensitivePair(subject, pattern))
      copy->CaseInsensitive = true;
    TTokenPtr left = Build(*subject);
    TTokenPtr right = BuildOrFoldAgainst(*subject, *pattern);
    TTokenPtr escapeCopy = escapeToken != nullptr ? Build(*escapeToken) : nullptr;
    std::string escapeText;
    const char escape = ConstantText(escapeCopy.get(), escapeText) && !escapeText.empty() ? escapeText[0] : 0;

    std::string text;
    std::string prefix;
    if (left && ConstantText(right.get(), text) && text.find('_') == std::string::npos &&
        IsPartialMatchPattern(text, '%', escape) && LikePrefix(text, escape, prefix)) {
      copy->TokenType = etCOMPARE;
      copy->TokenOperator = token.TokenOperator == eoLIKE ? eoEQ : eoNE;
      copy->TokenLiteral = token.TokenOperator == eoLIKE ? "=" : "<>";
      copy->ClearArgumentExpTokens();
      // A pattern of nothing but % keeps every record (LIKE) or none (NOT LIKE), NULLs included.
      if (prefix.empty()) {
        MakeConstantComparison(*copy);
        return copy;
      }
      copy->PartialLength = static_cast<int32_t>(prefix.size());
      CutConstantText(*right, prefix);
      copy->SetLeftExpToken(std::move(left));
      copy->SetRightExpToken(std::move(right));
      return copy;
    }
    copy->SetArgumentExpToken(0, std::move(left));
    copy->SetArgumentExpToken(1, std::move(right));
    if (escapeCopy)
      copy->SetArgumentExpToken(2, std::move(escapeCopy));
    return copy;
  }

  // The literal prefix of a pattern that ends in a run of %: the run goes, and a % escaped just before
  // it stays as a literal % in place of its escape character. False when the prefix would still need
  // the LIKE matcher (an escape character left inside it).
  static bool LikePrefix(std::string text, char escape, std::string& prefix) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '%' && !(escape != 0 && end >= 3 && text[end - 2] == escape))
      --end;
    text.resize(end);
    if (escape != 0 && end >= 3 && text[end - 1] == '%' && text[end - 2] == escape)
      text.erase(end - 2, 1);
    if (escape != 0 && text.find(escape) != std::string::npos)
      return false;
    prefix = std::move(text);
    return true;
  }

  TExpObject* FClientData;
  pEvaluateFieldCallback FFieldCallback;
  uint32_t FLocaleID;
  TFilterBuildOptions FOptions;
};

} // namespace

std::unique_ptr<TExpToken> BuildFilterExpTokens(TExpToken& token, TExpObject* clientData,
                                                const pEvaluateFieldCallback& fieldCallback,
                                                uint32_t localeID, TFilterBuildOptions options) {
  return TFilterBuilder(clientData, fieldCallback, localeID, options).Build(token);
}

bool RefreshComparisonConstant(TExpToken& tree, TExpToken& source, TExpObject* clientData,
                               const pEvaluateFieldCallback& fieldCallback, uint32_t localeID,
                               TExpToken& converted) {
  TExpToken* column = source.LeftExpToken();
  TExpToken* expression = source.RightExpToken();
  TExpToken* keptColumn = tree.LeftExpToken();
  TExpToken* kept = tree.RightExpToken();
  if (source.TokenType != etBINARY || !IsComparison(source.TokenOperator) || column == nullptr ||
      expression == nullptr || column->TokenType != etFIELD || ExpTokensContainField(expression))
    return false;
  if (tree.TokenType != etBINARY || tree.TokenOperator != source.TokenOperator || tree.PartialLength != 0 ||
      tree.CaseInsensitive || tree.ArgumentCount() != 0 || keptColumn == nullptr ||
      keptColumn->TokenType != etFIELD || kept == nullptr || kept->TokenType != etCONST ||
      kept->LeftExpToken() != nullptr || kept->RightExpToken() != nullptr || kept->ArgumentCount() != 0)
    return false;
  // As BuildOrFoldAgainst: the value in the column's type where that keeps it, else in its own, marked.
  TExpToken& value = converted;
  value.TokenType = etCONST;
  value.TokenOperator = eoCONST;
  EvaluateExactConstantValue(*column, *expression, nullptr, clientData, fieldCallback, localeID, value);
  if (value.IsNull != kept->IsNull || value.InvalidValue != kept->InvalidValue ||
      value.DataType != kept->DataType || value.SubType != kept->SubType ||
      value.DataDecimals != kept->DataDecimals)
    return false;
  std::string text;
  if (ConstantText(&value, text)) {
    const bool equality = source.TokenOperator == eoEQ || source.TokenOperator == eoNE;
    if ((equality && IsPartialMatchPattern(text, '*', 0)) || column->DataSize() <= 0 ||
        text.size() + 1 > static_cast<size_t>(column->DataSize()))
      return false;
  }
  // The work token's buffer is only ever copied over, so the kept constant may take it.
  kept->TakeValue(value);
  return true;
}

} // namespace qorvan
