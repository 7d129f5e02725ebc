/*
 * Describes the four requisition lists for the document search. Kind joins a fixed select, the
 * tables and a tab's selection lines, then adds the prompts, the columns, and the number and
 * employee lines with their orderings. The selection closes with "and ", which leaves the
 * statement open for one of those two lines. Spacing varies between the tabs' texts without
 * changing what the conditions mean.
 */
#include "app/movements/requisition_search.h"

namespace quendor {

namespace requisition_search {

const char* const kEmployeePrompt = "Filtro: Informe o nome do funcionário";

// A list of requisitions: `numberItem` names the first key, `employeeColumn` titles the employee
// column, `from` and `selection` make the statement.
TDocumentListSearchKind Kind(const char* numberItem, const char* employeeColumn, const char* from,
                             std::initializer_list<const char*> selection, const char* numberLine,
                             const char* numberOrder = "Order By T19_NumSaida  ",
                             const char* nameLine = "T16_Funcionario like :p00 ",
                             const char* nameOrder = "Order By T16_Funcionario  ") {
  // With kLive this makes seven lines: the select, the tables, Where and four conditions.
  std::vector<std::string> statement{"Select T19.*, T16.T16_Funcionario, T16_NumFunc ", from, "Where "};
  statement.insert(statement.end(), selection.begin(), selection.end());
  // Filled by position, in the order TDocumentListSearchKind expects. The employee prompt stands
  // twice, as the start prompt and as the name key's own, so the list opens asking for a name.
  return {numberItem,
          "Funcionário",
          kEmployeePrompt,
          "Filtro: Informe o número da requisição",
          kEmployeePrompt,
          {{"T19_NumSaida", QString::fromUtf8("Requisição"), {}},
           {"T19_DataRequis", "Data", Qt::AlignCenter},
           {"T16_Funcionario", QString::fromUtf8(employeeColumn), {}},
           {"T19_Obs1", QString::fromUtf8("Observações"), {}}},
          std::move(statement),
          numberLine,
          numberOrder,
          nameLine,
          nameOrder,
          "T19_NumSaida"};
}

const char* const kFrom = "  From T19_SAI1 T19, T16_FUNC T16 ";
// The last condition joins the two tables; without it each requisition would appear once per
// employee. The list does not own its strings' array, so it has to stay at namespace scope, where
// both last together.
const std::initializer_list<const char*> kLive{
    "T19_Exclusao   is     Null    and ", "T19_DataRequis is not Null    and ",
    "T19_Saida      <>     True    and ", "T19_NumFunc    = T16_NumFunc  and "};

} // namespace requisition_search

const TDocumentListSearchKind kRequisitionAlterationSearch =
    requisition_search::Kind("No. Requisição", "Nome do Funcionário", requisition_search::kFrom,
                             requisition_search::kLive, "T19_NumSaida  =  :p00  ");

const TDocumentListSearchKind kRequisitionExclusionSearch =
    requisition_search::Kind("No. Requisição", "Funcionário", requisition_search::kFrom,
                             requisition_search::kLive, "T19_NumSaida  =   :p00 ");

// The four conditions of kLive in another sequence, so conversion offers the same requisitions as
// alteration and deletion.
const TDocumentListSearchKind kRequisitionConversionSearch =
    requisition_search::Kind("Requisição", "Funcionário", requisition_search::kFrom,
                             {"T19_Exclusao   is     Null and ", "T19_Saida      <>     True and ",
                              "T19_DataRequis is not Null and ", "T19_NumFunc  = T16_NumFunc and "},
                             "T19_NumSaida  =  :p00  ");

// Issues that came from a requisition: they keep its date.
const TDocumentListSearchKind kRequisitionUndoSearch =
    requisition_search::Kind("Requisição", "Funcionário", "  From T19_SAI1 T19, T16_FUNC T16",
                             {"T19_Saida      =  True       and ", "T19_Exclusao   is Null       and ",
                              "T19_DataRequis is not Null   and ", "T19_NumFunc    = T16_NumFunc and "},
                             "T19_NumSaida     =  :p00 ", "Order By T19_NumSaida    ",
                             "T16_Funcionario like :p00", "Order By T16_Funcionario ");

} // namespace quendor
