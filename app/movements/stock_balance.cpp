/*
 * Builds and runs the update that moves one material's balance. The sign is written into the text
 * while the quantity is a parameter, so sign and cost together make four possible texts.
 */
#include "app/movements/stock_balance.h"

#include <string>
#include <vector>

namespace quendor {

namespace {

std::vector<std::string> BalanceStatement(int sign, bool withCost) {
  std::vector<std::string> lines{"Update T04_MATE ", "Set   ",
                                 sign < 0 ? "T04_EstqAtual   = T04_EstqAtual - :p00 "
                                          : "T04_EstqAtual   = T04_EstqAtual + :p00 "};
  // The leading comma continues the Set list.
  if (withCost)
    lines.emplace_back(", T04_Custo   = :pCusto  ");
  lines.emplace_back("Where ");
  lines.emplace_back("T04_NumMaterial = :p01  ");
  return lines;
}

} // namespace

// With sign -1 and qtd 5, a balance of 12 becomes 7; a negative qtd would reverse the direction.
void ChangeBalance(TPreparedStatements& statements, qorvan::TQORVANQuery& role, int sign, int material,
                   double qtd, std::optional<double> cost) {
  qorvan::TQORVANQuery& query = statements.Query(role, BalanceStatement(sign, cost.has_value()));
  // By name: the cost's marker, when there, sits between the other two.
  query.ParamByName("p00").SetAsFloat(qtd);
  query.ParamByName("p01").SetAsInteger(material);
  if (cost)
    query.ParamByName("pCusto").SetAsFloat(*cost);
  query.ExecSQL();
}

} // namespace quendor
