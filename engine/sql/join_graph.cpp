// The join graph built at preparation: every source table chained to the next by a cartesian join,
// JOIN ... ON clauses turned into joins from the table they refer to, RIGHT OUTER joins reversed into
// LEFT OUTER joins from the other side, and redundant cartesian joins removed; plus the small queries
// over the graph that the WHERE split and the join ordering ask.

#include "engine/expr/exp_tree.h"
#include "engine/expr/expression_verifier.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/sql/data_query.h"
#include "engine/sql/join_tools.h"

#include <algorithm>

namespace qorvan {

// Keeps the joins of a statement as a directed graph: a source table holds the joins that leave
// it, and JoinOrder gives its place in the reading sequence. Conditions move out of
// FJoinExpressions into joins once their fields are known to belong to tables read no later than
// the target. ReverseJoin then turns chains round, changing both the joins and the sequence of
// FSourceTables, but it leaves the JoinOrder numbers stale, so its callers run RenumberJoinOrders
// before anything compares orders again. The searches use those same joins and recompute their
// answer on each call.
std::string JoinTypeName(TJoinType joinType) {
  switch (joinType) {
  case jtNone:
    return "CARTESIAN JOIN";
  case jtInner:
    return "INNER JOIN";
  case jtLeftOuter:
    return "LEFT OUTER JOIN";
  default:
    return "";
  }
}

void TDataQuery::ChainSourceTables() {
  // Testing i + 1 rather than size() - 1 keeps an empty list from wrapping the unsigned bound.
  for (size_t i = 0; i + 1 < FSourceTables.size(); ++i)
    FSourceTables[i]->AddJoin(jtNone, nullptr, *FSourceTables[i + 1]);
}

// Resolves the field that FindFieldExpToken finds by alias and name, not through the token's
// DataSource. A side without a field, or with an unknown one, gives null.
TSourceTable* TDataQuery::FieldSourceTable(TExpToken* side) const {
  TExpToken* field = FindFieldExpToken(side);
  if (field == nullptr)
    return nullptr;
  uint16_t fieldNum = 0;
  TSourceTable* table = FindSourceTable(field->SourceAlias, field->FieldName, false, fieldNum);
  return table;
}

// Picks the table the join to target should start from, or null when the condition names no other
// table in a usable place. It may swap the sides of a comparison in the caller's tree on the way.
TSourceTable* TDataQuery::FindJoinSourceTable(TExpToken& token, const TSourceTable& target) {
  switch (token.TokenType) {
  case etUNARY:
    return token.LeftExpToken() != nullptr ? FindJoinSourceTable(*token.LeftExpToken(), target) : nullptr;
  case etBINARY: {
    TExpToken* left = token.LeftExpToken();
    TExpToken* right = token.RightExpToken();
    if (left == nullptr || right == nullptr)
      return nullptr;
    if (token.TokenOperator == eoAND || token.TokenOperator == eoOR) {
      TSourceTable* a = FindJoinSourceTable(*left, target);
      TSourceTable* b = FindJoinSourceTable(*right, target);
      // The join must start where both halves can be evaluated, so the later table wins: halves
      // pointing at orders 1 and 2 give the table of order 2.
      if (a != nullptr && b != nullptr)
        return a->JoinOrder() > b->JoinOrder() ? a : b;
      return a != nullptr ? a : b;
    }
    if (!IsJoinComparison(token.TokenOperator))
      return nullptr;
    const bool leftField = ExpTokensContainField(left);
    const bool rightField = ExpTokensContainField(right);
    if (leftField && rightField) {
      TSourceTable* leftTable = FieldSourceTable(left);
      TSourceTable* rightTable = FieldSourceTable(right);
      if (leftTable != nullptr && leftTable != &target)
        return leftTable;
      if (rightTable == nullptr || rightTable == &target)
        return nullptr;
      // Puts the outer table's field on the left and the target's on the right.
      if (leftTable == &target)
        ReverseCompareExpToken(token);
      return rightTable;
    }
    // A plain field compared with a constant ends in the default case and gives null, so such a
    // term cannot supply the source; another term of an AND or OR has to.
    if (leftField)
      return FindJoinSourceTable(*left, target);
    if (rightField)
      return FindJoinSourceTable(*right, target);
    return nullptr;
  }
  case etEXTBINARY:
  case etFUNC: {
    if (token.ArgumentCount() < 2)
      return nullptr;
    TExpToken* first = token.GetArgumentExpToken(0);
    if (!ExpTokensContainField(first))
      return nullptr;
    TSourceTable* firstTable = FieldSourceTable(first);
    for (int i = 1; i < token.ArgumentCount(); ++i) {
      TExpToken* argument = token.GetArgumentExpToken(i);
      if (!ExpTokensContainField(argument))
        continue;
      // The first argument's table counts only once a later argument also contains a field; if the
      // first belongs to the target, the search goes on to the later ones.
      if (firstTable != nullptr && firstTable != &target)
        return firstTable;
      TSourceTable* table = FieldSourceTable(argument);
      if (table != nullptr && table != &target)
        return table;
    }
    return nullptr;
  }
  default:
    return nullptr;
  }
}

// Checks that the fields in the tree belong to tables at or before position, and rebinds them to
// those tables as it goes. The walk stops at the first failure, so after a false result later
// fields keep their earlier binding. A missing token passes; a token type not handled here fails
// the whole condition.
bool TDataQuery::ReferencesJoinedTables(TExpToken* token, uint16_t position) const {
  if (token == nullptr)
    return true;
  switch (token->TokenType) {
  case etUNARY:
    return ReferencesJoinedTables(token->LeftExpToken(), position);
  case etBINARY:
    return ReferencesJoinedTables(token->LeftExpToken(), position) &&
           ReferencesJoinedTables(token->RightExpToken(), position);
  case etEXTBINARY:
  case etFUNC:
    for (int i = 0; i < token->ArgumentCount(); ++i)
      if (!ReferencesJoinedTables(token->GetArgumentExpToken(i), position))
        return false;
    return true;
  case etCONST:
    return true;
  case etFIELD: {
    // A field owned by a different query of sub-select type is not looked up among this query's
    // tables and keeps its binding.
    auto* owner = dynamic_cast<TDataQuery*>(token->SourceObject);
    if (owner != nullptr && owner != this && owner->SubSelectType() == stSubSelect)
      return true;
    uint16_t fieldNum = 0;
    TSourceTable* table = FindSourceTable(token->SourceAlias, token->FieldName, false, fieldNum);
    if (table == nullptr)
      return false;
    token->DataSource = table;
    token->SourceAlias = table->AliasName();
    token->FieldNumber = fieldNum;
    // The comparison is inclusive because a condition may name its own target: for a target of
    // order 3, orders 1 to 3 pass and 4 fails.
    return table->JoinOrder() <= position;
  }
  default:
    return false;
  }
}

void TDataQuery::AddJoinExpressions(bool allowUnknownTypes) {
  for (const auto& expression : FJoinExpressions) {
    TExpToken* tree = expression->JoinTokens();
    if (tree == nullptr)
      continue;
    TSourceTable& target = *expression->TargetTable();
    VerifyCondition(*tree, allowUnknownTypes);
    TSourceTable* source = FindJoinSourceTable(*tree, target);
    // source is dereferenced right below, so this relies on GeneralError not returning.
    if (source == nullptr)
      Verifier().GeneralError(*tree,
                              "JOIN clause expression for table " + target.AliasName() + " is invalid");
    // The source has to be read strictly before the target, while the rest of the condition may
    // use tables up to and including it.
    if (source->JoinOrder() >= target.JoinOrder() || !ReferencesJoinedTables(tree, target.JoinOrder()))
      Verifier().GeneralError(*tree, "Table correlation name " + source->AliasName() + " in JOIN clause " +
                                         "expression is invalid");
    // The tree's ownership passes to the join, which leaves the expression without tokens; the
    // null test above skips it if this runs again.
    source->AddJoin(expression->JoinType(), expression->ReleaseJoinTokens(), target);
  }
}

// Returns the first table in the current sequence that has a join of this type to the given table.
TSourceTable* TDataQuery::FindJoinParent(TJoinType joinType, const TSourceTable& table) const {
  for (const auto& source : FSourceTables)
    if (source->IsJoinedTo(joinType, table))
      return source.get();
  return nullptr;
}

bool TDataQuery::IsInnerJoinTarget(const TSourceTable& table) const {
  return FindJoinParent(jtInner, table) != nullptr;
}

// Climbs through inner joins only and asks at each table, the starting one included, whether a
// join of joinType leads into it. With A RIGHT B and B INNER C, both B and C answer true for
// jtRightOuter. The step limit ends the walk even if the joins form a ring.
bool TDataQuery::IsJoinedAbove(TJoinType joinType, const TSourceTable& table) const {
  const TSourceTable* current = &table;
  for (size_t steps = 0; current != nullptr && steps <= FSourceTables.size(); ++steps) {
    if (FindJoinParent(joinType, *current) != nullptr)
      return true;
    current = FindJoinParent(jtInner, *current);
  }
  return false;
}

// Climbs through inner and outer joins but not cartesian ones, so the result is the top of the
// table's own connected group, or the table itself when nothing joins to it.
TSourceTable* TDataQuery::FindJoinRoot(TSourceTable& table) const {
  TSourceTable* current = &table;
  // A tree has fewer edges than tables: the walk ends within that many steps.
  for (size_t steps = 0; steps <= FSourceTables.size(); ++steps) {
    TSourceTable* parent = FindJoinParent(jtInner, *current);
    if (parent == nullptr)
      parent = FindJoinParent(jtLeftOuter, *current);
    if (parent == nullptr)
      parent = FindJoinParent(jtRightOuter, *current);
    if (parent == nullptr)
      break;
    current = parent;
  }
  return current;
}

// Cartesian joins do not count, and exceptJoin lets a caller ask whether some other join already
// reaches the same table.
bool TDataQuery::IsJoinTarget(const TJoin* exceptJoin, const TSourceTable& table) const {
  for (const auto& source : FSourceTables)
    for (const auto& join : source->Joins())
      if (join.get() != exceptJoin && join->JoinType() != jtNone && join->TargetTable() == &table)
        return true;
  return false;
}

// Follows non-cartesian joins downwards with no step limit, so it needs them to be free of cycles.
bool TDataQuery::JoinLeadsTo(const TSourceTable& from, const TSourceTable& to) const {
  for (const auto& join : from.Joins()) {
    if (join->JoinType() == jtNone)
      continue;
    if (join->TargetTable() == &to || JoinLeadsTo(*join->TargetTable(), to))
      return true;
  }
  return false;
}

void TDataQuery::SortSourceTables() {
  std::stable_sort(FSourceTables.begin(), FSourceTables.end(),
                   [](const auto& a, const auto& b) { return a->JoinOrder() < b->JoinOrder(); });
}

// Numbers start at 1, so order 1 marks the first table.
void TDataQuery::RenumberJoinOrders() {
  uint16_t order = 0;
  for (const auto& table : FSourceTables)
    table->SetJoinOrder(++order);
}

// Either swaps the two entries or puts moved into the slot that before holds: in A, B, C,
// inserting C at A gives C, A, B. Only the owning pointers move, so references to the tables stay
// valid.
void TDataQuery::MoveSourceTable(const TSourceTable& before, const TSourceTable& moved, bool insert) {
  auto find = [this](const TSourceTable& table) {
    return std::find_if(FSourceTables.begin(), FSourceTables.end(),
                        [&table](const auto& entry) { return entry.get() == &table; });
  };
  auto beforeAt = find(before);
  auto movedAt = find(moved);
  if (beforeAt == FSourceTables.end() || movedAt == FSourceTables.end())
    ExecuteError("Internal error: join optimization error");
  if (!insert) {
    std::iter_swap(beforeAt, movedAt);
    return;
  }
  const auto beforeIndex = beforeAt - FSourceTables.begin();
  std::unique_ptr<TSourceTable> entry = std::move(*movedAt);
  FSourceTables.erase(movedAt);
  const auto index = std::min<std::ptrdiff_t>(beforeIndex, static_cast<std::ptrdiff_t>(FSourceTables.size()));
  FSourceTables.insert(FSourceTables.begin() + index, std::move(entry));
}

// Makes table the root of its chain by turning round the joins above it. For A to B to C,
// reversing at C first gives B to A, then C to B, and the sequence goes A, B, C; B, A, C; C, B, A.
void TDataQuery::ReverseJoin(TJoinType joinType, TSourceTable& table) {
  TSourceTable* parent = FindJoinParent(joinType, table);
  // A right outer chain may continue upwards through inner joins, which have to turn with it.
  if (parent == nullptr && joinType == jtRightOuter)
    parent = FindJoinParent(jtInner, table);
  bool cartesianParent = false;
  if (parent == nullptr) {
    parent = FindJoinParent(jtNone, table);
    cartesianParent = true;
  }
  if (parent == nullptr)
    return;
  // UPDATE and DELETE change their driver: a reversal stops at a cartesian join, which is led to the
  // new root of the reversed chain instead of being turned round itself.
  const bool keepDriver = FQueryType != sqlSelect;
  if (cartesianParent && keepDriver)
    return;
  // The joins above the parent turn first, so the parent is already the root of its part when its
  // join to table is turned; otherwise it would end up with two parents.
  ReverseJoin(joinType, *parent);
  // Counted after the recursion and before TakeJoin, so it includes the join about to be turned
  // and any the parent has just gained.
  const size_t count = parent->Joins().size();
  std::unique_ptr<TJoin> join = parent->TakeJoin(table);
  if (!join)
    ExecuteError("Internal error: join optimization error");
  if (keepDriver)
    if (TSourceTable* above = FindJoinParent(jtNone, *parent))
      above->GetJoin(jtNone, *parent)->Reverse(*above, table);
  join->Reverse(table, *parent);
  join->FlipJoinTokens();
  // A RIGHT OUTER B keeps the unmatched rows of B, which is what B LEFT OUTER A does; an inner
  // join keeps its type.
  if (join->JoinType() == jtRightOuter)
    join->SetJoinType(jtLeftOuter);
  const size_t position = table.GetJoinPosition(*join);
  table.InsertJoin(position, std::move(join));
  // With a single join a swap is enough. With more, swapping could put a table ahead of the one it
  // is joined from: B, A, C would become C, A, B although A now hangs from B.
  MoveSourceTable(*parent, table, count > 1);
  // The other targets of the new root go ahead of the old parent too: T, P, X becomes T, X, P.
  if (count >= 2)
    for (const auto& other : table.Joins())
      if (other->TargetTable() != parent)
        MoveSourceTable(*parent, *other->TargetTable(), true);
}

void TDataQuery::ResolveRightOuterJoins() {
  for (bool found = true; found;) {
    found = false;
    for (const auto& entry : FSourceTables) {
      TSourceTable& table = *entry;
      if (!IsJoinedAbove(jtRightOuter, table))
        continue;
      // For a statement that changes data, turning this chain would displace the master table, so
      // it is refused before the graph is touched.
      if (FQueryType != sqlSelect && FindJoinRoot(table) == MasterSourceTable())
        Verifier().GeneralError(table.Line(), table.Column(),
                                table.TableName() + " table cannot be the " + "target of a RIGHT OUTER JOIN");
      ReverseJoin(jtRightOuter, table);
      RenumberJoinOrders();
      found = true;
      // ReverseJoin has reordered FSourceTables, which the enclosing range loop is walking, so the
      // scan restarts from the beginning.
      break;
    }
  }
}

// Compares JoinOrder with 1, so the numbers must be current when this runs.
void TDataQuery::RemoveRedundantJoins() {
  for (const auto& table : FSourceTables) {
    // Goes backwards so that removing a join does not shift those still to be visited.
    for (size_t i = table->Joins().size(); i-- > 0;) {
      TJoin& join = *table->Joins()[i];
      if (IsJoinTarget(&join, *join.TargetTable())) {
        // Only a cartesian join can give way to another join; two joins with a real type into one
        // table are an error, placed at the condition if there is one and at the table otherwise.
        if (join.JoinType() != jtNone) {
          TExpToken* tokens = join.JoinTokens();
          const std::string message = "Table correlation name " + join.TargetTable()->AliasName() +
                                      " is the target of multiple " +
                                      "join conditions in the WHERE or JOIN clause";
          if (tokens != nullptr)
            Verifier().GeneralError(*tokens, message);
          Verifier().GeneralError(join.TargetTable()->Line(), join.TargetTable()->Column(), message);
        }
        table->RemoveJoinAt(i);
      } else if (join.JoinType() == jtNone && join.TargetTable()->JoinOrder() == 1) {
        table->RemoveJoinAt(i);
      }
    }
  }
}

} // namespace qorvan
