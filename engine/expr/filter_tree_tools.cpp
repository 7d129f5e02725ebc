/*
 * Rearranges expression trees in place and answers whole-tree questions about them. Rearranging
 * moves owning pointers: operands are released from one slot and set into another, so no sub-tree
 * is copied. The ExpTokensContain tests share SearchTree, which asks a visitor for a verdict on
 * each token it reaches and goes on to the operands only where the answer is Children; the tests
 * differ mainly in that visitor. Pending tokens wait on a stack local to the call, so searches
 * share no state.
 */
#include "engine/expr/filter_tree_tools.h"

#include "engine/runtime/data_types.h"

#include <array>
#include <functional>
#include <vector>

namespace qorvan {

void MirrorCompareOperator(TExpToken& token) {
  switch (token.TokenOperator) {
  case eoGT:
    token.TokenOperator = eoLT;
    break;
  case eoLT:
    token.TokenOperator = eoGT;
    break;
  case eoGE:
    token.TokenOperator = eoLE;
    break;
  case eoLE:
    token.TokenOperator = eoGE;
    break;
  // Right for = and <>, which read the same both ways. An operator whose two sides have different
  // roles also passes unchanged, so swapping its operands afterwards changes its meaning.
  default:
    break;
  }
}

TExpToken& SwapExpTokenOperands(TExpToken& token) {
  // Both operands are out before either goes back, so each setter meets an empty slot.
  std::unique_ptr<TExpToken> left = token.ReleaseLeftExpToken();
  std::unique_ptr<TExpToken> right = token.ReleaseRightExpToken();
  token.SetLeftExpToken(std::move(right));
  token.SetRightExpToken(std::move(left));
  return token;
}

void ReverseCompareExpToken(TExpToken& token) {
  MirrorCompareOperator(token);
  SwapExpTokenOperands(token);
}

namespace {

// Follows the parent links upwards and counts a token as within itself. Exchanging a token with
// its own ancestor would hang the ancestor beneath itself, which is what this test rules out.
bool IsWithin(const TExpToken* token, const TExpToken* ancestor) {
  for (const TExpToken* t = token; t != nullptr; t = t->UpperExpToken())
    if (t == ancestor)
      return true;
  return false;
}

// Takes the token out of its parent's operand slot; `wasLeft` tells which slot it held.
std::unique_ptr<TExpToken> Detach(TExpToken& token, bool& wasLeft) {
  TExpToken* parent = token.UpperExpToken();
  // Whatever is not the left operand is taken to be the right one. For a token its parent holds
  // elsewhere this would release a different sub-tree, so InOperandSlot must hold first.
  wasLeft = parent->LeftExpToken() == &token;
  return wasLeft ? parent->ReleaseLeftExpToken() : parent->ReleaseRightExpToken();
}

void Attach(TExpToken& parent, bool left, std::unique_ptr<TExpToken> token) {
  if (left)
    parent.SetLeftExpToken(std::move(token));
  else
    parent.SetRightExpToken(std::move(token));
}

bool InOperandSlot(const TExpToken& token) {
  const TExpToken* parent = token.UpperExpToken();
  return parent != nullptr && (parent->LeftExpToken() == &token || parent->RightExpToken() == &token);
}

} // namespace

bool ExchangeExpTokens(TExpToken& a, TExpToken& b) {
  if (&a == &b || !InOperandSlot(a) || !InOperandSlot(b))
    return false;
  // Read while both tokens still sit in their slots; the parents are needed again once the
  // sub-trees are detached.
  TExpToken* parentA = a.UpperExpToken();
  TExpToken* parentB = b.UpperExpToken();
  if (parentA == parentB || IsWithin(&a, &b) || IsWithin(&b, &a))
    return false;
  bool aLeft = false;
  bool bLeft = false;
  std::unique_ptr<TExpToken> ownedA = Detach(a, aLeft);
  std::unique_ptr<TExpToken> ownedB = Detach(b, bLeft);
  // Each sub-tree goes to the side the other one left: exchanging 5 and b in (a = 5) AND (b = 7)
  // gives (a = b) AND (5 = 7).
  Attach(*parentA, aLeft, std::move(ownedB));
  Attach(*parentB, bLeft, std::move(ownedA));
  return true;
}

void AndExpTokens(std::unique_ptr<TExpToken>& chain, std::unique_ptr<TExpToken> condition) {
  if (!chain) {
    chain = std::move(condition);
    return;
  }
  auto node = std::make_unique<TExpToken>();
  node->TokenType = etBINARY;
  node->TokenOperator = eoAND;
  node->TokenLiteral = "AND";
  node->DataType = dtBoolean;
  node->SetDataSize(2);
  // The old chain moves under the node before chain is assigned below; the other order would
  // destroy the conditions gathered so far.
  node->SetLeftExpToken(std::move(chain));
  node->SetRightExpToken(std::move(condition));
  chain = std::move(node);
}

bool IsPartialMatchPattern(std::string_view text, char wildcard, char escape) {
  // Looks only at the one character before. With wildcard % and escape \, the % at index 2 of a\%%
  // is literal and the one at index 3 is a wildcard, so that text qualifies with the literal % in
  // its prefix.
  auto isWildcard = [&](size_t i) {
    return text[i] == wildcard && !(escape != 0 && i >= 2 && text[i - 1] == escape);
  };
  if (text.empty() || !isWildcard(text.size() - 1))
    return false;
  // Finds where the closing run starts, then demands that no wildcard stands before it. With * and
  // no escape, ab** has its run at 2 and passes; a*b* has it at 3, meets the * at 1 and fails.
  size_t runStart = text.size() - 1;
  while (runStart > 0 && isWildcard(runStart - 1))
    --runStart;
  for (size_t i = 0; i < runStart; ++i)
    if (isWildcard(i))
      return false;
  return true;
}

bool IsAggregateOperator(TExpOperator op) {
  // Relies on the order of the enumerators: an operator placed between eoSUM and eoSTDDEV counts
  // as an aggregate.
  return (op >= eoSUM && op <= eoSTDDEV) || op == eoLIST;
}

namespace {

// What a test answers for one token: a verdict, or "search its children".
enum class TVisit { False, True, Children };
using TVisitor = std::function<TVisit(const TExpToken&)>;

// The operands still to visit, last in first out. Filter trees are a few levels deep, so their
// pending operands fit in place and a search (one per filter rebuild of a join) allocates nothing;
// deeper trees go on in a heap vector above them.
class TPendingTokens {
public:
  bool Empty() const { return FCount == 0 && FSpill.empty(); }
  void Push(const TExpToken* token) {
    // The array takes tokens only while the vector is empty, so everything in the vector is newer
    // than everything in the array. Pop can therefore empty the vector first and stay last in,
    // first out; the 33rd pending token is the first to spill.
    if (FSpill.empty() && FCount < FInPlace.size())
      FInPlace[FCount++] = token;
    else
      FSpill.push_back(token);
  }
  const TExpToken* Pop() {
    if (!FSpill.empty()) {
      const TExpToken* token = FSpill.back();
      FSpill.pop_back();
      return token;
    }
    // Needs a non-empty stack: with FCount at 0 the index would wrap round.
    return FInPlace[--FCount];
  }

private:
  // Left unset: a slot is read only after Push wrote it, and zeroing it would cost every search.
  std::array<const TExpToken*, 32> FInPlace;
  size_t FCount = 0;
  std::vector<const TExpToken*> FSpill;
};

// Depth-first search with an explicit stack, so deep trees cannot exhaust the call stack.
bool SearchTree(const TExpToken* tree, const TVisitor& visit) {
  TPendingTokens pending;
  if (tree != nullptr)
    pending.Push(tree);
  while (!pending.Empty()) {
    const TExpToken* token = pending.Pop();
    TVisit verdict = visit(*token);
    if (verdict == TVisit::True)
      return true;
    if (verdict == TVisit::False)
      continue;
    switch (token->TokenType) {
    case etUNARY:
    case etBINARY:
    case etCOMPARE:
      // The right operand is pushed first so that the left one is popped first; arguments below go
      // in from last to first for the same left-to-right visit.
      for (const TExpToken* operand : {token->RightExpToken(), token->LeftExpToken()})
        if (operand != nullptr)
          pending.Push(operand);
      break;
    case etEXTBINARY:
    case etFUNC:
      for (int i = token->ArgumentCount() - 1; i >= 0; --i)
        if (const TExpToken* argument = token->GetArgumentExpToken(i))
          pending.Push(argument);
      break;
    default:
      break;
    }
  }
  return false;
}

// Must name the same types as the switch in SearchTree. A type missing from either place is
// treated as a leaf, and whatever lies under it goes unseen.
bool HasOperands(TExpTokenType type) {
  return type == etUNARY || type == etBINARY || type == etCOMPARE || type == etEXTBINARY || type == etFUNC;
}

} // namespace

bool ExpTokensContainNot(const TExpToken* tree) {
  return SearchTree(tree, [](const TExpToken& t) {
    if (t.TokenType == etUNARY)
      return t.TokenOperator == eoNOT ? TVisit::True : TVisit::False;
    return HasOperands(t.TokenType) ? TVisit::Children : TVisit::False;
  });
}

bool ExpTokensContainField(const TExpToken* tree) {
  // A column compared with something, the common filter condition, answers without the walk.
  if (tree != nullptr && (tree->TokenType == etBINARY || tree->TokenType == etCOMPARE) &&
      tree->LeftExpToken() != nullptr && tree->LeftExpToken()->TokenType == etFIELD)
    return true;
  // So does a token without operands (a parameter, a constant, a column).
  if (tree != nullptr && !HasOperands(tree->TokenType))
    return tree->TokenType == etFIELD;
  return SearchTree(tree, [](const TExpToken& t) {
    if (t.TokenType == etFIELD)
      return TVisit::True;
    return HasOperands(t.TokenType) ? TVisit::Children : TVisit::False;
  });
}

bool ExpTokensContainNonAggregateField(const TExpToken* tree) {
  return SearchTree(tree, [](const TExpToken& t) {
    if (t.TokenType == etFIELD)
      return TVisit::True;
    // Skips the arguments of an aggregate but not its neighbours: SUM(a) alone gives false, SUM(a)
    // + b gives true because of b.
    if (t.TokenType == etFUNC && IsAggregateOperator(t.TokenOperator))
      return TVisit::False;
    return HasOperands(t.TokenType) ? TVisit::Children : TVisit::False;
  });
}

bool ExpTokensContainConstant(const TExpToken* tree) {
  return SearchTree(tree, [](const TExpToken& t) {
    if (t.TokenType == etCONST)
      return TVisit::True;
    return HasOperands(t.TokenType) ? TVisit::Children : TVisit::False;
  });
}

bool ExpTokensContainTextSearch(const TExpToken* tree) {
  return SearchTree(tree, [](const TExpToken& t) {
    if (t.TokenType == etFUNC && t.TokenOperator == eoTEXTSEARCH)
      return TVisit::True;
    return HasOperands(t.TokenType) ? TVisit::Children : TVisit::False;
  });
}

bool ExpTokensContainAggregate(const TExpToken* tree) {
  return SearchTree(tree, [](const TExpToken& t) {
    if (t.TokenType == etFUNC && IsAggregateOperator(t.TokenOperator))
      return TVisit::True;
    if (t.TokenType == etCOMPARE)
      return TVisit::False;
    return HasOperands(t.TokenType) ? TVisit::Children : TVisit::False;
  });
}

bool ExpTokensContainCustomFunction(const TExpToken* tree) {
  return SearchTree(tree, [](const TExpToken& t) {
    if (t.TokenType == etFUNC && t.TokenOperator == eoCUSTOMFUNC)
      return TVisit::True;
    return HasOperands(t.TokenType) ? TVisit::Children : TVisit::False;
  });
}

} // namespace qorvan
