/*
 * Builds the SQL that loads a loan's items, its kits and its kit items. Each function returns one
 * string in a vector and splices the same outOnly condition in right after Where, so the three
 * lists agree on which rows count as out. The loan's number stays a parameter, :P0, for the caller
 * to bind.
 */
#include "app/movements/loan_items.h"

namespace quendor {
namespace {

// The fragment must keep its closing "and ", because a condition follows it in each statement.
const char* LoanItemsOut(bool outOnly) {
  return outOnly ? "T22_Devolucao is Null and " : "";
}

} // namespace

std::vector<std::string> LoanItemsStatement(bool outOnly) {
  return {
      "Select T22_NumMaterial as MEM_NumMaterial, T22_Qtd as MEM_Qtd , T04_NomeMaterial as MEM_Material , "
      "T22_Devolucao as MEM_Devolucao , T22_NumKit as MEM_NumKit , T22_QtdKit as MEM_QtdKit , "
      "T22_SEQUENCIAL as MEM_SEQUENCIAL From T22_EMP2, T04_MATE Where " +
      std::string(LoanItemsOut(outOnly)) +
      "T22_NumMaterial = T04_NumMaterial and T22_NumEmprest = :P0 Order by T04_NomeMaterial"};
}

// Distinct folds a kit's item rows together: three materials of one kit with equal dates and
// T22_QtdKit give one row.
std::vector<std::string> LoanKitsStatement(bool outOnly) {
  return {"Select Distinct T22_NumKit as MEM_NumKit , T11_NomeKit as MEM_NomeKit , T22_Devolucao as "
          "MEM_Devolucao, T22_QtdKit as MEM_QtdKit From T22_EMP2, T11_KIT1 Where " +
          std::string(LoanItemsOut(outOnly)) +
          "T22_NumEmprest = :P0 and T22_NumkIT = T11_NumKit Order by T11_NomeKit"};
}

std::vector<std::string> LoanKitItemsStatement(bool outOnly) {
  return {"Select T22_NumMaterial as MEM_NumMaterial, T22_Qtd as MEM_Qtd, T22_Devolucao as MEM_Devolucao, "
          "T22_NumKit as MEM_NumKit, T22_QtdKit as MEM_QtdKit, T22_SEQUENCIAL as MEM_SEQUENCIAL From "
          "T22_EMP2 Where " +
          std::string(LoanItemsOut(outOnly)) + "T22_NumEmprest = :P0 Order by T22_NumKit"};
}

} // namespace quendor
