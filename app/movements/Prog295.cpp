/*
 * Supplies one document search, its prompt, statement and grid columns, and hands it to the shared
 * search routine together with this window. Only the wording and the query belong to this form.
 */
#include "app/movements/Prog295.h"

#include "app/movements/document_lookup.h"

namespace quendor {

namespace {

const TDocumentSearch& KitIssueSearch() {
  // Built on the first search and reused afterwards. The join to T20_SAI2 gives a row per item, so
  // a kit of five materials would appear five times; Distinct folds those into one line. The one
  // value :p00 serves all three names.
  static const TDocumentSearch search{
      "É necessário informar algo a ser pesquisado.",
      {"Select Distinct T19.*, T16_Funcionario, T07_CentroCusto, T11_NomeKit ",
       "From  T19_SAI1 T19, T16_FUNC, T20_SAI2, T07_CC, T11_KIT1 ", "Where ",
       "T19_NumFunc  = T16_NumFunc  and ", "T19_NumSaida = T20_NumSaida and ",
       "T19_NumCC    = T07_NumCC    and ", "T19_Saida    = True         and ",
       "T20_NumKit   = T11_NumKit   and ", "T19_Exclusao   is Null      and ",
       "(T16_Funcionario like :p00  or  ", " T07_CentroCusto like :p00  or  ",
       " T11_NomeKit     like :p00)     ", "Order By T16_Funcionario, T19_Data Desc "},
      {{"T19_NUMSAIDA", "No. Saída", {}},
       {"T16_FUNCIONARIO", "Nome do Funcionário", {}},
       {"T19_DATA", "Data", {}},
       {"T07_CentroCusto", "Centro de Custo", {}},
       {"T11_NomeKit", "Nome do Kit", {}}}};
  return search;
}

} // namespace

TForm295::TForm295(QWidget* parent) : TForm945(parent) {
  setObjectName("Form295");
  setWindowTitle("Consulta Saídas por Kit de Materiais");
  Label11->setText("Informe as iniciais do funcionário/centro de custo/Nome do Kit");
}

void TForm295::BotaoFiltrarClick() {
  SearchDocuments(*this, KitIssueSearch());
}

} // namespace quendor
