#include "app/movements/stock_balance.h"

#include "app/core/scratch_query.h"

namespace quendor {

void ChangeBalance(qorvan::TQORVANQuery& query, int sign, int material, double qtd,
                   std::optional<double> cost) {
  FillQuery(query, {"Update T04_MATE ", "Set   ",
                    sign < 0 ? "T04_EstqAtual   = T04_EstqAtual - :p00 "
                             : "T04_EstqAtual   = T04_EstqAtual + :p00 "});
  if (cost)
    query.SQL().Add(", T04_Custo   = :pCusto  ");
  query.SQL().Add("Where ");
  query.SQL().Add("T04_NumMaterial = :p01  ");
  // By name: the cost's marker, when there, sits between the other two.
  query.ParamByName("p00").SetAsFloat(qtd);
  query.ParamByName("p01").SetAsInteger(material);
  if (cost)
    query.ParamByName("pCusto").SetAsFloat(*cost);
  query.ExecSQL();
}

} // namespace quendor
