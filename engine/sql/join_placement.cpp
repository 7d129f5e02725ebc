// Where each condition of a joined statement runs: a comparison between columns of two tables in the
// WHERE clause becomes an inner join; any other condition that mixes tables becomes a scan expression
// tested on every joined row; the single-table parts of a JOIN ... ON condition move to the WHERE
// clause (inner joins) or become the target's join scan tokens (left outer joins), its mixed parts
// become join scan tokens. The decisions rest on the tables each expression refers to.

#include "engine/expr/exp_tree.h"
#include "engine/expr/expression_verifier.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/sql/data_query.h"
#include "engine/sql/join_tools.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/filter_optimiser.h"

#include <algorithm>

namespace qorvan {

namespace {

// Sorts conditions by walking their trees, each node handed on through the unique_ptr that owns
// it: ExtractNextWhereJoin walks the WHERE tree, ReduceNextJoinExpression the ON tree of one join.
// Both return true when the condition has left its tree, so the caller drops the node or puts the
// remaining operand in its place. Both first call GetJoinAliases, which collects the tables behind
// a token, binds field tokens to them on the way and returns true when the token mixes tables.
// MergeTableSets decides what counts as mixed, and LinksSourceTables looks for comparisons that
// tie tables together inside a larger condition.
bool Contains(const TTableSet& set, const TSourceTable* table) {
  return std::find(set.begin(), set.end(), table) != set.end();
}

bool Includes(const TTableSet& outer, const TTableSet& inner) {
  return std::all_of(inner.begin(), inner.end(),
                     [&outer](const TSourceTable* t) { return Contains(outer, t); });
}

} // namespace

// Returns true when neither set contains the other, and then leaves merged empty. Otherwise merged
// becomes the larger set: {a} with {a, b} gives {a, b} and false, while {a} with {b} gives true.
// An empty set, as from a constant, never mixes. The output is cleared first, so it must not be
// the same object as either input.
bool TDataQuery::MergeTableSets(const TTableSet& first, const TTableSet& second, TTableSet& merged) {
  merged.clear();
  if (first.empty()) {
    merged = second;
    return false;
  }
  if (second.empty() || Includes(first, second)) {
    merged = first;
    return false;
  }
  if (Includes(second, first)) {
    merged = second;
    return false;
  }
  return true;
}

// Returns true for a mixed token; the contents of tables are then not a usable answer. Callers
// also rely on the side effect on field tokens, which get their table, alias and field number
// here.
bool TDataQuery::GetJoinAliases(TExpToken& token, TTableSet& tables) {
  tables.clear();
  switch (token.TokenType) {
  case etUNARY:
    return token.LeftExpToken() != nullptr && GetJoinAliases(*token.LeftExpToken(), tables);
  case etBINARY: {
    TTableSet left, right;
    const bool leftMixed = token.LeftExpToken() != nullptr && GetJoinAliases(*token.LeftExpToken(), left);
    const bool rightMixed = token.RightExpToken() != nullptr && GetJoinAliases(*token.RightExpToken(), right);
    // Mixing below makes every binary token above it mixed, so an OR with a mixed part is mixed as
    // a whole.
    if (leftMixed || rightMixed)
      return true;
    // Without this case a.x = b.y would count as mixed like a.x + b.y does. Here it yields {a, b}
    // and false, and can still become a join.
    if (IsJoinComparison(token.TokenOperator) && ExpTokensContainField(token.LeftExpToken()) &&
        ExpTokensContainField(token.RightExpToken())) {
      // The two sides of one join comparison: attributed to both tables.
      tables = left;
      for (TSourceTable* table : right)
        if (!Contains(tables, table))
          tables.push_back(table);
      return false;
    }
    return MergeTableSets(left, right, tables);
  }
  case etEXTBINARY:
  case etFUNC: {
    // An IN sub-select counts as mixed whatever its arguments are, which keeps it out of the
    // joins.
    if (token.TokenOperator == eoSUBIN || token.TokenOperator == eoNOTSUBIN)
      return true;
    TTableSet first;
    for (int i = 0; i < token.ArgumentCount(); ++i) {
      TExpToken* argument = token.GetArgumentExpToken(i);
      if (argument == nullptr)
        continue;
      TTableSet set;
      if (GetJoinAliases(*argument, set))
        return true;
      // Arguments without tables are passed over until one names a table; from then on first holds
      // the widest set so far. For f(1, a.x, b.y) the sets are {}, {a} and {b}, and the last one
      // makes the call mixed.
      if (first.empty()) {
        first = set;
        tables = set;
        continue;
      }
      if (MergeTableSets(first, set, tables))
        return true;
      first = tables;
    }
    return false;
  }
  case etFIELD: {
    auto* owner = dynamic_cast<TDataQuery*>(token.SourceObject);
    // A field that belongs to a sub-select whose result is not live is left unbound and adds no
    // table.
    if (owner != nullptr && owner != this && owner->SubSelectType() == stSubSelect && !owner->IsLiveResult())
      return false;
    const TDataQuery& query = owner != nullptr ? *owner : *this;
    uint16_t fieldNum = 0;
    TSourceTable* table = query.FindSourceTable(token.SourceAlias, token.FieldName, false, fieldNum);
    if (table != nullptr) {
      token.DataSource = table;
      token.SourceAlias = table->AliasName();
      token.FieldNumber = fieldNum;
      // A field of another query is bound to its table there but not counted, since it cannot tie
      // this query's own tables together.
      if (owner == nullptr || owner == this)
        tables.push_back(table);
    }
    return false;
  }
  default:
    return false;
  }
}

bool TDataQuery::LinksSourceTables(TExpToken* token) {
  if (token == nullptr)
    return false;
  if (token->TokenType == etUNARY)
    return LinksSourceTables(token->LeftExpToken());
  if (token->TokenType == etBINARY) {
    if (token->TokenOperator == eoAND || token->TokenOperator == eoOR)
      return LinksSourceTables(token->LeftExpToken()) || LinksSourceTables(token->RightExpToken());
    if (IsJoinComparison(token->TokenOperator) && ExpTokensContainField(token->LeftExpToken()) &&
        ExpTokensContainField(token->RightExpToken())) {
      TTableSet left, right, merged;
      GetJoinAliases(*token->LeftExpToken(), left);
      GetJoinAliases(*token->RightExpToken(), right);
      return MergeTableSets(left, right, merged);
    }
    return false;
  }
  if (token->TokenType == etEXTBINARY && token->ArgumentCount() >= 2) {
    TExpToken* first = token->GetArgumentExpToken(0);
    if (!ExpTokensContainField(first))
      return false;
    TTableSet firstSet, set, merged;
    GetJoinAliases(*first, firstSet);
    // For LIKE only the argument at index 1 is compared with the first; later ones are ignored.
    // Other operators compare every argument.
    const int last = token->TokenOperator == eoLIKE ? 2 : token->ArgumentCount();
    for (int i = 1; i < last; ++i) {
      TExpToken* argument = token->GetArgumentExpToken(i);
      if (!ExpTokensContainField(argument))
        continue;
      GetJoinAliases(*argument, set);
      if (MergeTableSets(firstSet, set, merged))
        return true;
    }
  }
  return false;
}

void TDataQuery::AddWhereExpression(std::unique_ptr<TExpToken> condition) {
  AndExpTokens(FWhereExpressionTokens, std::move(condition));
  FHasWhereExpression = true;
}

void TDataQuery::AddScanExpression(std::unique_ptr<TExpToken> condition) {
  AndExpTokens(FScanExpressionTokens, std::move(condition));
  FHasScanExpressions = true;
}

void TDataQuery::ExtractWhereJoins() {
  if (!FWhereExpressionTokens)
    return;
  // The root has no parent; when an operand later takes the root's place it inherits this null
  // pointer.
  FWhereExpressionTokens->SetUpperExpToken(nullptr);
  if (ExtractNextWhereJoin(FWhereExpressionTokens)) {
    FWhereExpressionTokens.reset();
    FHasWhereExpression = false;
  }
}

// Each operand is released into a holder of its own, so that either can be moved away separately.
// Returns true when both have gone and nothing of the node remains.
bool TDataQuery::ExtractOperands(std::unique_ptr<TExpToken>& holder) {
  TExpToken& token = *holder;
  std::unique_ptr<TExpToken> left = token.ReleaseLeftExpToken();
  std::unique_ptr<TExpToken> right = token.ReleaseRightExpToken();
  const bool leftLeft = left && ExtractNextWhereJoin(left);
  const bool rightLeft = right && ExtractNextWhereJoin(right);
  if (leftLeft && rightLeft) {
    holder.reset();
    return true;
  }
  if (leftLeft || rightLeft) {
    // The parent is read before the assignment to holder, which destroys token. For a.x = b.y AND
    // a.z = 1 the comparison leaves, and a.z = 1 replaces the AND under the same parent.
    TExpToken* upper = token.UpperExpToken();
    holder = std::move(leftLeft ? right : left);
    holder->SetUpperExpToken(upper);
    return false;
  }
  token.SetLeftExpToken(std::move(left));
  token.SetRightExpToken(std::move(right));
  return false;
}

// Returns true when the condition has left the WHERE tree, with holder then empty; false means
// that holder still owns what stays, perhaps with its sides reversed.
bool TDataQuery::ExtractNextWhereJoin(std::unique_ptr<TExpToken>& holder) {
  TExpToken& token = *holder;
  TTableSet tables;
  const bool mixed = GetJoinAliases(token, tables);
  auto toScan = [&] {
    AddScanExpression(std::move(holder));
    return true;
  };
  if (token.TokenType == etUNARY) {
    // A negated link between tables cannot be split into a join, so the whole NOT is tested on
    // joined rows.
    if (mixed || LinksSourceTables(token.LeftExpToken()))
      return toScan();
    return false;
  }
  if (token.TokenType == etBINARY && (token.TokenOperator == eoAND || token.TokenOperator == eoOR)) {
    // The operands of an OR cannot be applied one by one: a row failing a.x = b.y may still pass
    // through the other side. The OR moves whole, whereas an AND can be taken apart.
    if (token.TokenOperator == eoOR &&
        (mixed || LinksSourceTables(token.LeftExpToken()) || LinksSourceTables(token.RightExpToken())))
      return toScan();
    return ExtractOperands(holder);
  }
  if (token.TokenType == etBINARY && IsJoinComparison(token.TokenOperator)) {
    const bool leftField = ExpTokensContainField(token.LeftExpToken());
    const bool rightField = ExpTokensContainField(token.RightExpToken());
    if (leftField && rightField) {
      if (mixed)
        return toScan();
      TTableSet leftSet, rightSet;
      GetJoinAliases(*token.LeftExpToken(), leftSet);
      GetJoinAliases(*token.RightExpToken(), rightSet);
      // Both sides name the same tables, as in a.x = a.y, so there is nothing to join and the
      // condition stays in the WHERE clause.
      if (leftSet == rightSet)
        return false;
      // A side whose column no table has stands for the table its correlation name names: the first
      // table when it has none (a misspelt column, which verification reports).
      const auto sideTable = [&](TExpToken* side, const TTableSet& set) -> TSourceTable* {
        if (!set.empty())
          return set.size() == 1 ? set.front() : nullptr;
        const TExpToken* field = FindFieldExpToken(side);
        return field != nullptr ? FindSourceTableByAlias(field->SourceAlias) : nullptr;
      };
      TSourceTable* a = sideTable(token.LeftExpToken(), leftSet);
      TSourceTable* b = sideTable(token.RightExpToken(), rightSet);
      if (a == nullptr || b == nullptr)
        Verifier().GeneralError(token,
                                "Internal error: cannot validate table correlation names involved in join");
      if (a == b)
        return false;
      // Keeps the token and the two pointers in step: the left side belongs to a and the right
      // side to b, the direction in which the join is added.
      auto swap = [&] {
        ReverseCompareExpToken(token);
        std::swap(a, b);
      };
      // Starts with the table that comes earlier in the join order as the source.
      if (b->JoinOrder() < a->JoinOrder())
        swap();
      if (a->IsJoinedTo(jtInner, *b)) {
        // joins them below
      } else if (a->IsJoinedTo(jtLeftOuter, *b) || b->IsJoinedTo(jtLeftOuter, *a)) {
        // Added to the outer join's own condition, a failing comparison would yield a row with
        // nulls instead of removing the row, so it is tested after the join.
        return toScan();
      } else if (b->IsJoinedTo(jtInner, *a)) {
        swap();
      } else if (!IsInnerJoinTarget(*b)) {
        // a new inner join from a to b
      } else if (JoinLeadsTo(*a, *b) || IsInnerJoinTarget(*a)) {
        // b is already reached by an inner join, and either a leads to it or a is a target too.
        // Another join would give a table a second way in, so the comparison only filters.
        return toScan();
      } else if (FQueryType == sqlSelect || a->JoinOrder() != 1) {
        swap();
        // The old a becomes the target and must follow its new source: with a at 1 and b at 3, the
        // join runs from the table at 3 and its target gets order 4.
        b->SetJoinOrder(static_cast<uint16_t>(a->JoinOrder() + 1));
        b->BumpJoinOrders();
      } else {
        // The driver stays the table being changed: the join that reaches b is turned round.
        ReverseJoin(jtInner, *b);
        RenumberJoinOrders();
      }
      // Fetched after the swaps, since the sides may have changed places. A target side that mixes
      // a column with a constant, as in b.y + 1, is tested on joined rows; a lone constant token
      // does not trigger this.
      TExpToken* right = token.RightExpToken();
      if (right->TokenType != etCONST && ExpTokensContainConstant(right))
        return toScan();
      a->AddJoin(jtInner, std::move(holder), *b);
      FJoinedResult = true;
      return true;
    }
    if (leftField == rightField)
      return false;
    // Puts the column on the left, so 5 < a.x becomes a.x > 5.
    if (rightField)
      ReverseCompareExpToken(token);
    return mixed ? toScan() : false;
  }
  if (token.TokenType == etEXTBINARY || token.TokenType == etFUNC)
    return mixed ? toScan() : false;
  return false;
}

// ---- JOIN ... ON conditions ----

TOptimizeLevel TDataQuery::GetNextJoinOptimizeLevel(TJoin& join, TExpToken& token) {
  std::unique_ptr<TExpToken> tree = join.BuildNextJoinFilter(token);
  TDataCursor& cursor = *join.TargetTable()->DataCursor();
  TCursorReadBracket bracket(cursor);
  TFilterOptimiser optimiser(cursor);
  return optimiser.GetExpressionOptimizeLevel(*tree, false);
}

// hasUpper tells that the condition is an operand of an AND or OR, inOr that an OR lies somewhere
// above it. Returns true when the condition has left the join, with holder then empty.
bool TDataQuery::ReduceNextJoinExpression(TJoin& join, std::unique_ptr<TExpToken>& holder, bool hasUpper,
                                          bool inOr) {
  TExpToken& token = *holder;
  TTableSet tables;
  const bool mixed = GetJoinAliases(token, tables);
  const TJoinType type = join.JoinType();
  auto toScanTokens = [&] {
    join.TargetTable()->AddJoinScanTokens(std::move(holder));
    return true;
  };
  // A condition on one table.
  auto singleTable = [&] {
    // An inner join gives the same rows whether a condition stands in ON or in WHERE, but an
    // operand below an OR cannot leave without changing the OR's meaning.
    if (type == jtInner) {
      if (inOr)
        return false;
      AddWhereExpression(std::move(holder));
      return true;
    }
    // A WHERE test could drop rows that a left outer join must keep, so the condition stays with
    // the join. It becomes a scan token only when it is the whole ON condition and the optimiser
    // reports olNone for it.
    if (type == jtLeftOuter) {
      if (inOr || hasUpper || GetNextJoinOptimizeLevel(join, token) != olNone)
        return false;
      return toScanTokens();
    }
    return false;
  };
  // An AND keeps its join comparisons: only its mixed operands leave.
  const bool conjunction = token.TokenType == etBINARY && token.TokenOperator == eoAND;
  if (mixed && !conjunction)
    return toScanTokens();
  switch (token.TokenType) {
  case etUNARY:
    return singleTable();
  case etBINARY: {
    if (token.TokenOperator == eoAND || token.TokenOperator == eoOR) {
      // With no link between tables on either side, the AND or OR is treated as one condition and
      // moves or stays whole.
      if (!LinksSourceTables(token.LeftExpToken()) && !LinksSourceTables(token.RightExpToken()) &&
          (type == jtInner || type == jtLeftOuter))
        return singleTable();
      const bool operandsInOr = inOr || token.TokenOperator == eoOR;
      std::unique_ptr<TExpToken> left = token.ReleaseLeftExpToken();
      std::unique_ptr<TExpToken> right = token.ReleaseRightExpToken();
      const bool leftLeft = left && ReduceNextJoinExpression(join, left, true, operandsInOr);
      const bool rightLeft = right && ReduceNextJoinExpression(join, right, true, operandsInOr);
      if (leftLeft && rightLeft) {
        holder.reset();
        return true;
      }
      if (leftLeft || rightLeft) {
        // As in ExtractOperands, the parent is saved before token is destroyed by the assignment.
        TExpToken* upper = token.UpperExpToken();
        holder = std::move(leftLeft ? right : left);
        holder->SetUpperExpToken(upper);
        return false;
      }
      token.SetLeftExpToken(std::move(left));
      token.SetRightExpToken(std::move(right));
      return false;
    }
    if (!IsJoinComparison(token.TokenOperator))
      return false;
    const bool leftField = ExpTokensContainField(token.LeftExpToken());
    const bool rightField = ExpTokensContainField(token.RightExpToken());
    if (leftField && rightField)
      return false; // a join comparison
    if (rightField)
      ReverseCompareExpToken(token);
    return singleTable();
  }
  case etEXTBINARY:
  case etFUNC:
    return singleTable();
  default:
    return false;
  }
}

void TDataQuery::ReduceJoins() {
  for (const auto& table : FSourceTables) {
    for (const auto& join : table->Joins()) {
      // A reference to the join's own slot: a condition that moves away leaves the slot empty, so
      // the returned value is not needed.
      std::unique_ptr<TExpToken>& condition = join->JoinTokensSlot();
      if (!condition)
        continue;
      condition->SetUpperExpToken(nullptr);
      ReduceNextJoinExpression(*join, condition, false, false);
    }
  }
}

} // namespace qorvan
