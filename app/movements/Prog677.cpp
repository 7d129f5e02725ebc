/*
 * Holds the search for kit loans as constant data, matching the typed text against employee and
 * kit names alike, and hands it to the shared document search.
 */
#include "app/movements/Prog677.h"

#include "app/movements/document_lookup.h"

namespace quendor {

namespace {

// T11_NomeKit is selected, so Distinct leaves a loan with two differently named kits on two lines,
// while five items of one kit give one. The parentheses around the or are needed: without them a
// kit name match would bypass the joins and the T21_Exclusao test.
const TDocumentSearch& KitLoanSearch() {
  static const TDocumentSearch search{
      "É necessário informar o nome do funcionário.",
      {"Select Distinct T21.*, T16_Funcionario, T11_NomeKit From T21_EMP1 T21, T16_FUNC, T22_EMP2, "
       "T11_KIT1 "
       "Where T21_NumFunc = T16_NumFunc and T21_NumEmprest = T22_NumEmprest and T22_NumKit = T11_NumKit "
       "and "
       "T21_Exclusao is Null and (T16_Funcionario like :p00 or T11_NomeKit like :p00) Order By "
       "T16_Funcionario, T21_Data Desc"},
      {{"T21_NumEmprest", "No. Emprést.", {}},
       {"T16_FUNCIONARIO", "Nome do Funcionário", {}},
       {"T21_Data", "Data", {}},
       {"T11_NomeKit", "Nome do Kit", {}},
       {"T21_Obs1", "Observações", {}}}};
  return search;
}

} // namespace

TForm677::TForm677(QWidget* parent) : TForm945(parent) {
  setObjectName("Form677");
  setWindowTitle("Consulta Empréstimos de Kit de Materiais");
  Label11->setText("Informe as iniciais do funcionário ou nome do kit");
}

void TForm677::BotaoFiltrarClick() {
  SearchDocuments(*this, KitLoanSearch());
}

} // namespace quendor
