/*
 * Supplies a fixed search description to the shared document look-up, which runs it when the
 * filter button is clicked; the dialog itself adds only its captions.
 */
#include "app/movements/Prog205.h"

#include "app/movements/document_lookup.h"

namespace quendor {

namespace {

// Built once, at the first call. One typed text feeds both uses of :p00, the supplier name and the
// note number. An order whose supplier has no row in T08_FORN is dropped by the join.
const TDocumentSearch& OrderSearch() {
  static const TDocumentSearch search{
      "É necessário informar o nome do fornecedor.",
      {"Select T17.*, T08_Fornecedor      ", "from T17_ENT1 T17, T08_FORN       ", "Where ",
       "T17_Entrada   = False         and ", "T17_NumFornec = T08_NumFornec and ",
       "T17_Exclusao   is     Null    and ", "T17_DataPedido is not Null    and ",
       "(T08_Fornecedor like :p00     or  ", " T17_NF         like :p00       ) ",
       "Order By T08_Fornecedor, T17_DataPedido Desc "},
      {{"T17_NUMENTRADA", "Pedido", {}},
       {"T08_FORNECEDOR", "Nome do Fornecedor", {}},
       {"T17_DATAPEDIDO", "Data", {}},
       {"T17_OBS1", "Observação", {}}}};
  return search;
}

} // namespace

TForm205::TForm205(QWidget* parent) : TForm945(parent) {
  setObjectName("Form205");
  setWindowTitle("Consulta Pedidos de Materiais");
  Label11->setText("Informe as iniciais do fornecedor");
}

void TForm205::BotaoFiltrarClick() {
  SearchDocuments(*this, OrderSearch());
}

} // namespace quendor
