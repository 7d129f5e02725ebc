/*
 * Looks up unconverted requisitions by employee for a caller that needs a number. The dialog adds
 * its texts and a constant search description to the common look-up.
 */
#include "app/movements/Prog255.h"

#include "app/movements/document_lookup.h"

namespace quendor {

namespace {

const TDocumentSearch& RequisitionSearch() {
  // The join to T20_SAI2 yields a row per item, but no item column is selected, so Distinct folds
  // them: a requisition with three items outside kits appears once, and one made only of kit rows
  // not at all.
  static const TDocumentSearch search{
      "É necessário informar o nome do funcionário.",
      {"Select Distinct T19.*, T16_Funcionario ", "from T19_SAI1 T19, T16_FUNC, T20_SAI2  ", "Where ",
       "T19_NumFunc  = T16_NumFunc  and ", "T19_NumSaida = T20_NumSaida and ",
       "T19_Saida    = False        and ", "T20_NumKit   =  0           and ",
       "T19_Exclusao   is Null      and ", "T19_DataRequis is Not Null  and ",
       "T16_Funcionario like :p00       ", "Order By T16_Funcionario, T19_DataRequis Desc "},
      {{"T19_NUMSAIDA", "Requis.", {}},
       {"T16_FUNCIONARIO", "Nome do Funcionário", {}},
       {"T19_DataRequis", "Data", {}},
       {"T19_OBS1", "Observação", {}}}};
  return search;
}

} // namespace

TForm255::TForm255(QWidget* parent) : TForm945(parent) {
  setObjectName("Form255");
  setWindowTitle("Consulta Requisições de Materiais");
  Label11->setText("Informe as iniciais do funcionário");
}

void TForm255::BotaoFiltrarClick() {
  SearchDocuments(*this, RequisitionSearch());
}

} // namespace quendor
