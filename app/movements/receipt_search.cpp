/*
 * Builds the constants that tell each order or receipt tab what to search: prompts, grid columns,
 * statement, and the number and name lines with their orderings. Kind puts them together; its
 * receipt flag chooses the wording and the date column, while the selection lines decide which
 * documents are listed. Each selection ends in "and ", so the statement is complete only once a
 * number or name line follows.
 */
#include "app/movements/receipt_search.h"

namespace quendor {

namespace receipt_search {

const char* const kSupplierPrompt = "Filtro: Informe o nome do fornecedor";
const char* const kOrderNumberPrompt = "Filtro: Informe o número do pedido";
const char* const kReceiptNumberPrompt = "Filtro: Informe o número da entrada";

// The kind's statement: the select, then the selection lines.
std::vector<std::string> Statement(std::initializer_list<const char*> selection) {
  // With kLiveOrders this gives seven lines, three fixed and four of selection. The From line
  // names two tables without joining them, so a selection must bring T17_NumFornec =
  // T08_NumFornec, or each document would be paired with every supplier.
  std::vector<std::string> lines{"Select T17.*, T08.T08_Fornecedor, T08_NumFornec ",
                                 "  From T17_ENT1 T17, T08_FORN T08 ", "Where "};
  lines.insert(lines.end(), selection.begin(), selection.end());
  return lines;
}

// The grid's columns: number, date, supplier, observation.
std::vector<platform::TGridColumn> Columns(const char* numberTitle, const char* dateField) {
  return {{"T17_NumEntrada", QString::fromUtf8(numberTitle), {}},
          {dateField, "Data", Qt::AlignCenter},
          {"T08_Fornecedor", "Fornecedor", {}},
          {"T17_Obs1", QString::fromUtf8("Observações"), {}}};
}

// A list of orders (`receipt` false) or receipts with the statement of `selection` and its number line.
TDocumentListSearchKind Kind(bool receipt, const char* startPrompt,
                             std::initializer_list<const char*> selection, const char* numberLine,
                             const char* numberOrder = "Order By T17_NumEntrada  ") {
  // The values go in by position, so their order must match TDocumentListSearchKind.
  return {receipt ? "No. Entrada" : "No. Pedido",
          "Fornecedor",
          startPrompt,
          receipt ? kReceiptNumberPrompt : kOrderNumberPrompt,
          kSupplierPrompt,
          Columns(receipt ? "No. Entrada" : "No. Pedido", receipt ? "T17_Data" : "T17_DataPedido"),
          Statement(selection),
          numberLine,
          numberOrder,
          "T08_Fornecedor like :p00 ",
          "Order By T08_Fornecedor  ",
          "T17_NumEntrada"};
}

// Must stay at namespace scope: an initializer_list does not own its elements, and the array
// behind it lives as long as this object.
const std::initializer_list<const char*> kLiveOrders{
    "T17_Exclusao   is     Null    and ", "T17_DataPedido is not Null    and ",
    "T17_Entrada    <>     True    and ", "T17_NumFornec = T08_NumFornec and "};

} // namespace receipt_search

const TDocumentListSearchKind kOrderAlterationSearch = receipt_search::Kind(
    false, receipt_search::kSupplierPrompt, receipt_search::kLiveOrders, "T17_NumEntrada  =  :p00  ");

const TDocumentListSearchKind kOrderExclusionSearch = receipt_search::Kind(
    false, receipt_search::kSupplierPrompt, receipt_search::kLiveOrders, "T17_NumEntrada  =   :p00 ");

// T17_DataPedido is not tested, so a receipt is listed with or without an order date.
const TDocumentListSearchKind kReceiptAlterationSearch =
    receipt_search::Kind(true, receipt_search::kSupplierPrompt,
                         {"T17_Exclusao     is Null      and ", "T17_Entrada       = True      and ",
                          "T17_NumFornec = T08_NumFornec and "},
                         "T17_NumEntrada  =   :p00 ");

const TDocumentListSearchKind kReceiptExclusionSearch = receipt_search::Kind(
    true, "Filtro: Filtro: Informe o nome do fornecedor",
    {"T17_Exclusao is Null and ", "T17_Entrada   = True and ", "T17_NumFornec = T08_NumFornec and "},
    "T17_NumEntrada   =   :p00 ", "Order By T17_NumEntrada   ");

// The four conditions of kLiveOrders in another sequence, so the same documents qualify.
const TDocumentListSearchKind kOrderConversionSearch =
    receipt_search::Kind(false, receipt_search::kSupplierPrompt,
                         {"T17_Exclusao   is     Null and ", "T17_Entrada    <>     True and ",
                          "T17_DataPedido is not Null and ", "T17_NumFornec  = T08_NumFornec and "},
                         "T17_NumEntrada  =  :p00  ");

// The flag is false though the selection wants T17_Entrada true: the list keeps the order's
// wording and shows T17_DataPedido, which the selection requires to be filled.
const TDocumentListSearchKind kConversionUndoSearch =
    receipt_search::Kind(false, receipt_search::kSupplierPrompt,
                         {"T17_Entrada      =  True      and ", "T17_Exclusao     is Null      and ",
                          "T17_DataPedido   is not Null  and ", "T17_NumFornec = T08_NumFornec and "},
                         "T17_NumEntrada   =  :p00 ");

} // namespace quendor
