/*
 * Looks up live receipts by supplier or purchase document. The dialog supplies only its texts and
 * a constant search description; SearchDocuments runs it.
 */
#include "app/movements/Prog225.h"

#include "app/movements/document_lookup.h"

namespace quendor {

namespace {

const TDocumentSearch& ReceiptSearch() {
  // Built on the first call and shared by later dialogs. The parentheses around the two like tests
  // matter: without them a match on T17_NF alone would bypass the supplier join and the tests for
  // live receipts.
  static const TDocumentSearch search{
      "É necessário informar algo a ser pesquisado.",
      {"Select T17.*, T08_Fornecedor      ", "from T17_ENT1 T17, T08_FORN       ", "Where ",
       "T17_Entrada   = True          and ", "T17_NumFornec = T08_NumFornec and ",
       "T17_Exclusao is Null          and ", "(T08_Fornecedor like :p00     or  ",
       " T17_NF         like :p00)        ", "Order By T08_Fornecedor, T17_Data Desc, T17_NF "},
      {{"T17_NUMENTRADA", "Entrada", {}},
       {"T08_FORNECEDOR", "Nome do Fornecedor", {}},
       {"T17_DATA", "Data", {}},
       {"T17_OBS1", "Observação", {}},
       {"T17_NF", "Doc. Compra", {}}}};
  return search;
}

} // namespace

TForm225::TForm225(QWidget* parent) : TForm945(parent) {
  setObjectName("Form225");
  setWindowTitle("Consulta Entradas de Materiais");
  Label11->setText("Informe as iniciais do fornecedor ou do Doc. de Compra");
}

void TForm225::BotaoFiltrarClick() {
  SearchDocuments(*this, ReceiptSearch());
}

} // namespace quendor
