/*
 * Raises costs with a statement assembled line by line, because the group filter is optional, and
 * binds its values afterwards. The guard commits last, so an exception at any earlier step skips
 * the commit.
 */
#include "app/maintenance/cost_increase_update.h"

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "app/core/transaction_guard.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quendor {

void AumentaValorCusto(double percentual, std::optional<int> numGrupo, int decimals) {
  const int digits = std::clamp(decimals, 0, 5);
  TTransactionGuard guard(DM().Database1());
  qorvan::TQORVANQuery& query = DM().Query0();
  std::vector<std::string> lines = {"Update T04_MATE ", "Set   ",
                                    "T04_Custo = Round(T04_Custo * :P00 , " + std::to_string(digits) + " )  ",
                                    "Where ", "T04_Exclusao is Null        "};
  if (numGrupo.has_value())
    lines.push_back("and T04_NumGrupo = :P01 ");
  FillQuery(query, lines);
  // A percentage of 10 gives the factor 1.1, and -10 gives 0.9.
  Param(query, 0).SetAsFloat(percentual / 100 + 1);
  if (numGrupo.has_value())
    Param(query, 1).SetAsInteger(*numGrupo);
  query.ExecSQL();
  guard.Commit();
}

} // namespace quendor
