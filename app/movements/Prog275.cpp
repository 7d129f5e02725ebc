/*
 * Looks up issues by employee or cost centre. The form adds only its texts and one constant search
 * description; SearchDocuments runs that description against the form.
 */
#include "app/movements/Prog275.h"

#include "app/movements/document_lookup.h"

namespace quendor {

namespace {

// Built on the first call and then shared by later searches. The join with T20_SAI2 gives one row
// per item, so Distinct is needed: an issue with three loose items would otherwise be listed three
// times. T20_NumKit = 0 selects the loose items. All joins are inner, so an issue without a
// matching employee or cost centre row is not found. :p00 appears twice, so one typed text is
// compared with both names.
const TDocumentSearch& IssueSearch() {
  static const TDocumentSearch search{"É necessário informar algo a ser pesquisado.",
                                      {"Select Distinct T19.*, T16_Funcionario, T07_CentroCusto ",
                                       "From  T19_SAI1 T19, T16_FUNC, T20_SAI2, T07_CC ", "Where ",
                                       "T19_NumFunc  = T16_NumFunc  and ", "T19_NumSaida = T20_NumSaida and ",
                                       "T19_NumCC    = T07_NumCC    and ", "T19_Saida    = True         and ",
                                       "T20_NumKit   =  0           and ", "T19_Exclusao   is Null      and ",
                                       "(T16_Funcionario like :p00  or  ", " T07_CentroCusto like :p00    ) ",
                                       "Order By T16_Funcionario, T19_Data Desc "},
                                      {{"T19_NUMSAIDA", "No. Saída", {}},
                                       {"T16_FUNCIONARIO", "Nome do Funcionário", {}},
                                       {"T19_DATA", "Data", {}},
                                       {"T07_CentroCusto", "Centro de Custo", {}}}};
  return search;
}

} // namespace

TForm275::TForm275(QWidget* parent) : TForm945(parent) {
  setObjectName("Form275");
  setWindowTitle("Consulta Saídas de Materiais");
  Label11->setText("Informe as iniciais do funcionário ou do centro de custo");
}

void TForm275::BotaoFiltrarClick() {
  SearchDocuments(*this, IssueSearch());
}

} // namespace quendor
