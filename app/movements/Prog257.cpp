/*
 * Looks up unconverted requisitions by employee or kit name. The dialog supplies its texts and a
 * constant search description, which the common look-up runs.
 */
#include "app/movements/Prog257.h"

#include "app/movements/document_lookup.h"

namespace quendor {

namespace {

const TDocumentSearch& KitRequisitionSearch() {
  // T11_NomeKit is among the selected columns, so Distinct keeps a line per requisition and kit:
  // two materials from one kit and one from another give two lines. Items outside kits drop out
  // unless T11_KIT1 holds their number. The parentheses keep the or inside the and chain; without
  // them a kit name match would ignore the joins and the other tests.
  static const TDocumentSearch search{"É necessário informar o nome do funcionário.",
                                      {"Select Distinct T19.*, T16_Funcionario, T11_NomeKit ",
                                       "from T19_SAI1 T19, T16_FUNC, T20_SAI2, T11_KIT1 ", "Where ",
                                       "T19_NumFunc  = T16_NumFunc  and ", "T19_NumSaida = T20_NumSaida and ",
                                       "T19_Saida    = False        and ", "T20_NumKit   = T11_NumKit   and ",
                                       "T19_Exclusao   is Null      and ", "T19_DataRequis is Not Null  and ",
                                       "(T16_Funcionario like :p00   or ", " T11_NomeKit     like :p00)     ",
                                       "Order By T16_Funcionario, T19_DataRequis Desc "},
                                      {{"T19_NUMSAIDA", "Requis.", {}},
                                       {"T16_FUNCIONARIO", "Nome do Funcionário", {}},
                                       {"T19_DataRequis", "Data", {}},
                                       {"T11_NOMEKIT", "Nome do Kit", {}}}};
  return search;
}

} // namespace

TForm257::TForm257(QWidget* parent) : TForm945(parent) {
  setObjectName("Form257");
  setWindowTitle("Consulta Requisições por Kit de Materiais");
  Label11->setText("Informe as iniciais do funcionário ou do nome do kit");
}

void TForm257::BotaoFiltrarClick() {
  SearchDocuments(*this, KitRequisitionSearch());
}

} // namespace quendor
