// Levels 1 to 7 of the expression grammar: OR, AND, NOT, comparisons and predicates, addition,
// multiplication and the unary signs. Partial trees are owned by unique_ptr, so an error passing
// through a level frees what that level built.

#include "engine/expr/expression_parser.h"
#include "engine/runtime/data_types.h"

#include <vector>

namespace qorvan {

// Builds a tree of owned tokens by recursive descent, where each level reads its operands from a
// tighter level and then looks at the current token for its own operators. The lexer feeds one
// token at a time, so operator texts and positions are taken from the saved mark before the next
// token is read. The options travel down with the calls and decide which predicates and
// sub-selects are accepted. Each level's entry call counts itself in FDepth, and the outermost one
// measures the height of the whole tree before handing it to its caller.
std::unique_ptr<TExpToken> TExpressionParser::Finish(std::unique_ptr<TExpToken> tree, bool outermost) {
  if (!outermost || !tree)
    return tree;
  // Chains of binary operators grow trees without nesting the grammar: measure the finished tree
  // without recursion and refuse it at the earliest token in the text that stands too deep.
  struct Item {
    const TExpToken* token;
    int depth;
  };
  // The root counts as height 1 and each child adds 1. The explicit stack lives on the heap, so a
  // chain of thousands of operators costs no call stack here.
  std::vector<Item> stack{{tree.get(), 1}};
  const TExpToken* tooDeep = nullptr;
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    const TExpToken* token = item.token;
    if (item.depth > kMaxTreeHeight && (tooDeep == nullptr || token->Line < tooDeep->Line ||
                                        (token->Line == tooDeep->Line && token->Column < tooDeep->Column)))
      tooDeep = token;
    if (token->LeftExpToken())
      stack.push_back({token->LeftExpToken(), item.depth + 1});
    if (token->RightExpToken())
      stack.push_back({token->RightExpToken(), item.depth + 1});
    // Predicates keep their operands as arguments and not as left and right children, so these
    // must be followed too. An empty argument slot is skipped.
    for (int i = 0; i < token->ArgumentCount(); ++i)
      if (const TExpToken* argument = token->GetArgumentExpToken(i))
        stack.push_back({argument, item.depth + 1});
  }
  if (tooDeep)
    RaiseParseError("Invalid expression " + tooDeep->TokenLiteral + " found " + " in " + ErrorContext,
                    tooDeep->Line, tooDeep->Column);
  return tree;
}

// Raises the saved form, so the message text starts at the last MarkSaveToken. Callers therefore
// run this check before they mark the operator.
void TExpressionParser::CheckOperandNotAllFields(const TExpToken& token) const {
  if (token.TokenType == etFIELD && token.FieldName == "*")
    InvalidExpressionError(true);
}

// The guard must be created before the level is parsed: it sees FDepth 0 only when no other
// grammar call is in progress. Nested calls get false from Outermost and skip the measuring, so a
// tree is walked once and not again at each level.
std::unique_ptr<TExpToken> TExpressionParser::ParseExpression1(TParseOptions options) {
  TDepthGuard guard(*this);
  return Finish(ParseBinaryLevel(1, options), guard.Outermost());
}

std::unique_ptr<TExpToken> TExpressionParser::ParseExpression2(TParseOptions options) {
  TDepthGuard guard(*this);
  return Finish(ParseBinaryLevel(2, options), guard.Outermost());
}

std::unique_ptr<TExpToken> TExpressionParser::ParseExpression5(TParseOptions options) {
  TDepthGuard guard(*this);
  return Finish(ParseBinaryLevel(5, options), guard.Outermost());
}

std::unique_ptr<TExpToken> TExpressionParser::ParseExpression6(TParseOptions options) {
  TDepthGuard guard(*this);
  return Finish(ParseBinaryLevel(6, options), guard.Outermost());
}

// Levels 1, 2, 5 and 6: left-associative chains of one level's operators.
std::unique_ptr<TExpToken> TExpressionParser::ParseBinaryLevel(int level, TParseOptions options) {
  // Level 2 takes its operands from level 3, so NOT binds looser than a comparison but tighter
  // than AND. Level 5 goes directly to 6, and level 6 to the unary signs.
  const auto operand = [this, level](TParseOptions operandOptions) {
    switch (level) {
    case 1:
      return ParseExpression2(operandOptions);
    case 2:
      return ParseExpression3(operandOptions);
    case 5:
      return ParseExpression6(operandOptions);
    default:
      return ParseExpression7(operandOptions);
    }
  };
  const auto currentOperator = [this, level]() -> TExpOperator {
    switch (level) {
    case 1:
      return CheckTokenSymbol("OR") ? eoOR : eoNOTDEFINED;
    case 2:
      return CheckTokenSymbol("AND") ? eoAND : eoNOTDEFINED;
    case 5:
      // The lexer returns single characters, so the first bar alone selects eoADD here. The second
      // bar is demanded in the loop below.
      return CheckToken('+') || CheckToken('|') ? eoADD : CheckToken('-') ? eoSUB : eoNOTDEFINED;
    default:
      return CheckToken('*')           ? eoMUL
             : CheckToken('/')         ? eoDIV
             : CheckTokenSymbol("MOD") ? eoMOD
                                       : eoNOTDEFINED;
    }
  };

  std::unique_ptr<TExpToken> result = operand(options);
  // The tree built so far becomes the left child of each new operator, which makes the chain
  // left-associative: a - b - c becomes (a - b) - c.
  for (TExpOperator op = currentOperator(); op != eoNOTDEFINED; op = currentOperator()) {
    // The first operand may be a lone "*" if the options allow it, but not once an operator
    // follows it.
    CheckOperandNotAllFields(*result);
    MarkSaveToken();
    // The mark has just been set on the operator, so the new token takes the operator's text, line
    // and column and not those of the left operand.
    auto token = GetNewExpToken();
    token->TokenType = etBINARY;
    token->TokenOperator = op;
    // Logical operators are boolean at once, while arithmetic takes the left operand's type for
    // the time being. The type must be read before the next line moves the operand away.
    token->DataType = op == eoOR || op == eoAND ? dtBoolean : result->DataType;
    token->SetLeftExpToken(std::move(result));
    // Must be noted before NextToken replaces the current token.
    const bool bars = CheckToken('|');
    NextToken();
    if (bars)
      ErrorIfNotSkipToken('|');
    token->SetRightExpToken(operand(options.Without(pmAllowAllFields)));
    result = std::move(token);
  }
  return result;
}

// The operand is read at level 4, so NOT a = b AND c is read as (NOT (a = b)) AND c.
std::unique_ptr<TExpToken> TExpressionParser::ParseExpression3(TParseOptions options) {
  TDepthGuard guard(*this);
  if (!CheckTokenSymbol("NOT"))
    return Finish(ParseExpression4(options), guard.Outermost());
  MarkSaveToken();
  auto token = GetNewExpToken();
  token->TokenType = etUNARY;
  token->TokenOperator = eoNOT;
  token->DataType = dtBoolean;
  NextToken();
  token->SetLeftExpToken(ParseExpression4(options.Without(pmAllowAllFields)));
  return Finish(std::move(token), guard.Outermost());
}

// Reads one value at level 5 and at most one comparison or predicate after it. There is no loop:
// in a = b = c the second "=" stays the current token for the caller.
std::unique_ptr<TExpToken> TExpressionParser::ParseExpression4(TParseOptions options) {
  TDepthGuard guard(*this);
  return Finish(ParseComparison(ParseExpression5(options), options), guard.Outermost());
}

// Takes ownership of the value already read and returns it unchanged when no comparison or
// predicate follows. Otherwise it becomes the left child of a comparison or argument 0 of a
// predicate.
std::unique_ptr<TExpToken> TExpressionParser::ParseComparison(std::unique_ptr<TExpToken> left,
                                                              TParseOptions options) {
  const TParseOptions operandOptions = options.Without(pmAllowAllFields);
  if (CheckToken('=') || CheckToken('<') || CheckToken('>')) {
    // A single-character token's code is the character itself. It is kept because NextToken
    // overwrites it before the operator is decided.
    const char first = static_cast<char>(FToken);
    MarkSaveToken();
    auto token = GetNewExpToken();
    token->TokenType = etBINARY;
    token->DataType = dtBoolean;
    NextToken();
    TExpOperator op = eoEQ;
    if (first != '=') {
      // Two-character operators arrive as two tokens. After "<", a "=" gives eoLE and a ">" gives
      // eoNE; after ">", a "=" gives eoGE and a "<" gives eoNE as well.
      const char opposite = first == '<' ? '>' : '<';
      op = first == '<' ? eoLT : eoGT;
      if (CheckToken(opposite) || CheckToken('=')) {
        op = CheckToken('=') ? (first == '<' ? eoLE : eoGE) : eoNE;
        // Cuts the literal again from the mark, so it holds both characters. This must precede
        // NextToken, which would extend the cut into the right operand.
        token->TokenLiteral = SaveTokenLiteralString();
        NextToken();
      }
    }
    token->TokenOperator = op;
    token->SetLeftExpToken(std::move(left));
    token->SetRightExpToken(ParseExpression5(operandOptions));
    return token;
  }
  if (CheckTokenSymbol("NOT"))
    return ParseNotPredicate(std::move(left), options);
  if (CheckTokenSymbol("LIKE") || CheckTokenSymbol("BETWEEN") || CheckTokenSymbol("IN")) {
    CheckOperandNotAllFields(*left);
    if (!options.Contains(pmAllowExtPredicates))
      InvalidExpressionError();
    MarkSaveToken();
    auto token = GetNewExpToken();
    token->TokenType = etEXTBINARY;
    token->DataType = dtBoolean;
    token->AddArgumentExpToken(std::move(left));
    ParsePredicateTail(*token, false, options);
    return token;
  }
  if (CheckTokenSymbol("IS"))
    return ParseIsNull(std::move(left), options);
  return left;
}

// Handles a NOT that stands after the tested value, as in a NOT IN (1, 2). The mark stays on NOT,
// so errors and the literal begin there.
std::unique_ptr<TExpToken> TExpressionParser::ParseNotPredicate(std::unique_ptr<TExpToken> left,
                                                                TParseOptions options) {
  MarkSaveToken();
  auto token = GetNewExpToken();
  token->TokenType = etEXTBINARY;
  token->DataType = dtBoolean;
  token->AddArgumentExpToken(std::move(left));
  NextToken();
  if (!CheckTokenSymbol("BETWEEN") && !CheckTokenSymbol("LIKE") && !CheckTokenSymbol("IN"))
    ExpectedExpressionError("expression");
  if (!options.Contains(pmAllowExtPredicates))
    InvalidExpressionError(true);
  // The current token still is the predicate's keyword, so the literal becomes NOT with that
  // keyword. ParsePredicateTail then reads past it.
  token->TokenLiteral = SaveTokenLiteralString();
  ParsePredicateTail(*token, true, options);
  return token;
}

// The current token is BETWEEN, LIKE or IN; Token holds the tested value as argument 0.
void TExpressionParser::ParsePredicateTail(TExpToken& token, bool negated, TParseOptions options) {
  const TParseOptions operandOptions = options.Without(pmAllowAllFields);
  // The arguments end up as tested value, lower bound, upper bound. The bounds are read at level
  // 5, which does not consume AND, so the AND between them is left for the check below and is not
  // taken as a logical operator.
  if (CheckTokenSymbol("BETWEEN")) {
    token.TokenOperator = negated ? eoNOTBETWEEN : eoBETWEEN;
    NextToken();
    token.AddArgumentExpToken(ParseExpression5(operandOptions));
    ErrorIfNotSymbol("AND");
    NextToken();
    token.AddArgumentExpToken(ParseExpression5(operandOptions));
    return;
  }
  if (CheckTokenSymbol("LIKE")) {
    token.TokenOperator = negated ? eoNOTLIKE : eoLIKE;
    NextToken();
    token.AddArgumentExpToken(ParseExpression5(operandOptions));
    // ESCAPE is optional, so a LIKE token has two arguments without it and three with it.
    if (CheckTokenSymbol("ESCAPE")) {
      NextToken();
      token.AddArgumentExpToken(ParseExpression8(operandOptions));
    }
    return;
  }
  ParseInList(token, negated, options);
}

void TExpressionParser::ParseInList(TExpToken& token, bool negated, TParseOptions options) {
  const TParseOptions operandOptions = options.Without(pmAllowAllFields);
  NextToken();
  ErrorIfNotSkipToken('(');
  // The first token inside the parenthesis decides between a sub-select and a list of values. Both
  // ways must leave the closing parenthesis as the current token.
  if (CheckTokenSymbol("SELECT")) {
    if (!options.Contains(pmAllowSubSelects))
      InvalidExpressionError();
    token.TokenOperator = negated ? eoNOTSUBIN : eoSUBIN;
    token.AddArgumentExpToken(ParseSubSelectOperand());
  } else {
    token.TokenOperator = negated ? eoNOTIN : eoIN;
    // The elements follow the tested value: x IN (1, 2, 3) gives arguments 0 to 3.
    do
      token.AddArgumentExpToken(ParseExpression5(operandOptions));
    while (SkipToken(','));
  }
  ErrorIfNotSkipToken(')');
}

std::unique_ptr<TExpToken> TExpressionParser::ParseSubSelectOperand() {
  MarkSaveToken();
  // Without an owner, or with one that returns nullptr, the sub-select is refused at its SELECT
  // token.
  TExpObject* subQuery = FOwner ? FOwner->CreateSubQuery(ObjectContext) : nullptr;
  if (subQuery == nullptr)
    InvalidExpressionError();
  auto token = GetNewExpToken();
  token->TokenType = etFIELD;
  token->TokenOperator = eoFIELD;
  token->SourceObject = subQuery;
  // Puts the outer query back as ObjectContext when the function is left, also when ParseSubQuery
  // raises an error. Outer is captured here, before the switch below.
  struct TContextSwitch {
    TExpressionParser& Parser;
    TExpObject* Outer;
    ~TContextSwitch() { Parser.ObjectContext = Outer; }
  } restore{*this, ObjectContext};
  ObjectContext = subQuery;
  // ObjectContext already is the sub-query, so the outer one is passed from the saved copy. The
  // returned statement text replaces the literal taken at SELECT.
  token->TokenLiteral = FOwner->ParseSubQuery(subQuery, *this, restore.Outer);
  return token;
}

// IS NULL becomes an eoEQ and IS NOT NULL an eoNE whose right operand is a NULL constant, so there
// is no separate operator for the test.
std::unique_ptr<TExpToken> TExpressionParser::ParseIsNull(std::unique_ptr<TExpToken> left,
                                                          TParseOptions options) {
  MarkSaveToken();
  auto token = GetNewExpToken();
  token->TokenType = etBINARY;
  token->DataType = dtBoolean;
  NextToken();
  if (CheckTokenSymbol("NULL")) {
    token->TokenOperator = eoEQ;
  } else if (CheckTokenSymbol("NOT")) {
    NextToken();
    ErrorIfNotSymbol("NULL");
    token->TokenOperator = eoNE;
  } else {
    ExpectedExpressionError("NULL or NOT");
  }
  if (!options.Contains(pmAllowExtPredicates))
    InvalidExpressionError(true);
  // Must run while NULL still is the current token, so the literal covers the whole of IS NULL or
  // IS NOT NULL.
  token->TokenLiteral = SaveTokenLiteralString();
  NextToken();
  // Built directly and not with GetNewExpToken, so the constant does not take over the text and
  // position of the IS token. SourceObject therefore has to be set by hand.
  auto null = std::make_unique<TExpToken>();
  null->TokenType = etCONST;
  null->TokenOperator = eoCONST;
  null->IsNull = true;
  null->SourceObject = ObjectContext;
  token->SetLeftExpToken(std::move(left));
  token->SetRightExpToken(std::move(null));
  return token;
}

// Takes at most one sign and reads its operand at level 8, so -a * b is read as (-a) * b.
std::unique_ptr<TExpToken> TExpressionParser::ParseExpression7(TParseOptions options) {
  TDepthGuard guard(*this);
  if (!CheckToken('+') && !CheckToken('-'))
    return Finish(ParseExpression8(options), guard.Outermost());
  MarkSaveToken();
  auto token = GetNewExpToken();
  token->TokenType = etUNARY;
  token->TokenOperator = CheckToken('-') ? eoMINUS : eoPLUS;
  NextToken();
  auto operand = ParseExpression8(options.Without(pmAllowAllFields));
  token->DataType = operand->DataType;
  // Joins the sign and the operand's text, so "- 5" gets the literal "-5". This and the type above
  // must be copied before the operand is moved into the tree.
  token->TokenLiteral += operand->TokenLiteral;
  token->SetLeftExpToken(std::move(operand));
  return Finish(std::move(token), guard.Outermost());
}

} // namespace qorvan
