/*
 * Walks expression trees by recursion over the operand links and the argument list.
 * ExpTokensAsString renders unary and binary tokens itself and passes argument-based ones to
 * ExtBinaryText and FunctionText, which come back to it through ArgumentText. Copying and
 * comparing visit both operands and the whole argument list whatever the token's type, while the
 * searches choose the links to follow by type. The public routines accept a null tree, which lets
 * the recursion pass missing operands and empty arguments straight down.
 */
#include "engine/expr/exp_tree.h"

#include "engine/runtime/text_routines.h"

#include <algorithm>

namespace qorvan {

namespace {

const char* TrimWord(TExpOperator op) {
  switch (op) {
  case eoTRIMLEADING:
    return "LEADING";
  case eoTRIMTRAILING:
    return "TRAILING";
  default:
    return "BOTH";
  }
}

// The operator is used as an index: eoEXTRACTHOUR is 57 and eoEXTRACTYEAR 51, so entry 6, HOUR, is
// returned. The table must keep the order of the enumeration, and the operator must lie in that
// range, which FunctionText checks before calling.
const char* ExtractPartWord(TExpOperator op) {
  static const char* const kWords[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                       "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};
  return kWords[op - eoEXTRACTYEAR];
}

// An index outside the list and an empty entry both render as an empty string.
std::string ArgumentText(const TExpToken& token, int index) {
  return ExpTokensAsString(token.GetArgumentExpToken(index));
}

// Argument 0 is the tested value and stands before the operator's text; the operator decides how
// the rest are joined. With x, 1 and 2 the results are "x IN (1 , 2)" and "x BETWEEN 1 AND 2".
std::string ExtBinaryText(const TExpToken& token) {
  std::string text = ArgumentText(token, 0) + " " + token.TokenLiteral;
  switch (token.TokenOperator) {
  case eoLIKE:
  case eoNOTLIKE:
  case eoSUBIN:
  case eoNOTSUBIN:
    // Appended, not prefixed: gcc 12 takes the copy `" " + text` makes for one that may overlap.
    for (int i = 1; i < token.ArgumentCount(); ++i) {
      text += ' ';
      text += ArgumentText(token, i);
    }
    return text;
  case eoIN:
  case eoNOTIN:
    text += " (" + ArgumentText(token, 1);
    for (int i = 2; i < token.ArgumentCount(); ++i)
      text += " , " + ArgumentText(token, i);
    return text + ")";
  case eoBETWEEN:
  case eoNOTBETWEEN:
    text += ' ';
    text += ArgumentText(token, 1);
    for (int i = 2; i < token.ArgumentCount(); ++i)
      text += " AND " + ArgumentText(token, i);
    return text;
  default:
    return text;
  }
}

std::string FunctionText(const TExpToken& token) {
  const TExpOperator op = token.TokenOperator;
  if (op == eoTRIMLEADING || op == eoTRIMTRAILING || op == eoTRIMBOTH)
    return token.TokenLiteral + "(" + TrimWord(op) + " " + ArgumentText(token, 0) + "," +
           ArgumentText(token, 1) + ")";
  // The target type is not an argument. It is rebuilt from the token's own type, subtype, size and
  // decimals, so those must be set before the text is made.
  if (op == eoCAST) {
    return token.TokenLiteral + "(" + ArgumentText(token, 0) + "," +
           DataTypeSQLName(token.DataType, token.SubType, token.DataSize(), token.DataDecimals) + ")";
  }
  if (op >= eoEXTRACTYEAR && op <= eoEXTRACTMSECOND)
    return token.TokenLiteral + "(" + ExtractPartWord(op) + "," + ArgumentText(token, 0) + ")";
  std::string text = token.TokenLiteral + "(";
  for (int i = 0; i < token.ArgumentCount(); ++i) {
    if (i > 0)
      text += ",";
    text += ArgumentText(token, i);
  }
  return text + ")";
}

bool Precedes(const TExpToken& a, const TExpToken& b) {
  return a.Line < b.Line || (a.Line == b.Line && a.Column < b.Column);
}

} // namespace

std::string ExpTokensAsString(const TExpToken* tree) {
  if (tree == nullptr)
    return "";
  const TExpToken& token = *tree;
  switch (token.TokenType) {
  case etUNARY:
    if (token.TokenOperator == eoMINUS || token.TokenOperator == eoPLUS)
      return token.TokenLiteral;
    return token.TokenLiteral + " " + ExpTokensAsString(token.LeftExpToken());
  case etBINARY:
  case etCOMPARE:
    return ExpTokensAsString(token.LeftExpToken()) + " " + token.TokenLiteral + " " +
           ExpTokensAsString(token.RightExpToken());
  case etEXTBINARY:
    return ExtBinaryText(token);
  case etFUNC:
    return FunctionText(token);
  default:
    return token.TokenLiteral;
  }
}

std::unique_ptr<TExpToken> CopyExpTokens(const TExpToken* tree) {
  if (tree == nullptr)
    return nullptr;
  auto copy = TExpToken::CopyOf(*tree);
  copy->SetLeftExpToken(CopyExpTokens(tree->LeftExpToken()));
  copy->SetRightExpToken(CopyExpTokens(tree->RightExpToken()));
  // Storing by index, even when the copied entry is null, grows the list and keeps empty entries
  // in their places.
  for (int i = 0; i < tree->ArgumentCount(); ++i)
    copy->SetArgumentExpToken(i, CopyExpTokens(tree->GetArgumentExpToken(i)));
  return copy;
}

bool CompareExpTokens(const TExpToken* a, const TExpToken* b) {
  if (a == nullptr || b == nullptr)
    return a == b;
  if ((a->LeftExpToken() == nullptr) != (b->LeftExpToken() == nullptr) ||
      !CompareExpTokens(a->LeftExpToken(), b->LeftExpToken()))
    return false;
  if ((a->RightExpToken() == nullptr) != (b->RightExpToken() == nullptr) ||
      !CompareExpTokens(a->RightExpToken(), b->RightExpToken()))
    return false;
  // The counts must match before the loop: GetArgumentExpToken gives nullptr past the end, so a
  // missing entry would otherwise pass for an empty one.
  if (a->ArgumentCount() != b->ArgumentCount())
    return false;
  for (int i = 0; i < a->ArgumentCount(); ++i)
    if (!CompareExpTokens(a->GetArgumentExpToken(i), b->GetArgumentExpToken(i)))
      return false;
  return a->Compare(*b);
}

void FreeExpTokens(std::unique_ptr<TExpToken>& tree) {
  tree.reset();
}

// For "UPPER(a) = b" the left operand is searched first and its argument a is returned, so b is
// not visited. The result still belongs to the tree.
TExpToken* FindFieldExpToken(TExpToken* tree) {
  if (tree == nullptr)
    return nullptr;
  switch (tree->TokenType) {
  case etFIELD:
    return tree;
  case etUNARY:
    return FindFieldExpToken(tree->LeftExpToken());
  case etBINARY:
  case etCOMPARE:
    if (TExpToken* found = FindFieldExpToken(tree->LeftExpToken()))
      return found;
    return FindFieldExpToken(tree->RightExpToken());
  case etEXTBINARY:
  case etFUNC:
    for (int i = 0; i < tree->ArgumentCount(); ++i)
      if (TExpToken* found = FindFieldExpToken(tree->GetArgumentExpToken(i)))
        return found;
    return nullptr;
  default:
    return nullptr;
  }
}

const TExpToken* FindLastExpToken(const TExpToken* tree) {
  if (tree == nullptr)
    return nullptr;
  switch (tree->TokenType) {
  case etUNARY:
    return tree->LeftExpToken() ? FindLastExpToken(tree->LeftExpToken()) : tree;
  case etBINARY:
  case etCOMPARE: {
    const TExpToken* left = FindLastExpToken(tree->LeftExpToken());
    const TExpToken* right = FindLastExpToken(tree->RightExpToken());
    // With one operand missing the other's answer stands; with both missing the token answers for
    // itself.
    if (left == nullptr || right == nullptr)
      return right ? right : (left ? left : tree);
    // Positions decide, not sides, and a tie goes to the right operand. Trees from CopyExpTokens
    // start with Line and Column at 0 throughout, so there every comparison is a tie.
    return Precedes(*right, *left) ? left : right;
  }
  // Extended binary and function tokens also end here: they answer with themselves and their
  // arguments are not searched.
  default:
    return tree;
  }
}

bool IsCaseConversionExpToken(const TExpToken* token) {
  return token != nullptr && token->TokenType == etFUNC &&
         (token->TokenOperator == eoUPPER || token->TokenOperator == eoLOWER);
}

bool IsCaseConversionOfFieldExpToken(const TExpToken* token) {
  // The first test also rules out null, so token can be dereferenced after it.
  if (!IsCaseConversionExpToken(token) || token->ArgumentCount() != 1)
    return false;
  const TExpToken* argument = token->GetArgumentExpToken(0);
  return argument != nullptr && argument->TokenType == etFIELD;
}

bool IsTextSearchExpToken(const TExpToken* token) {
  return token != nullptr && token->TokenType == etFUNC && token->TokenOperator == eoTEXTSEARCH;
}

} // namespace qorvan
