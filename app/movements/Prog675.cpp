/*
 * Holds the search for loans with single items as constant data and hands it to the shared
 * document search when the filter button is pressed.
 */
#include "app/movements/Prog675.h"

#include "app/movements/document_lookup.h"

namespace quendor {

namespace {

// T22_NumKit = 0 keeps the single items. The join gives a row per item, so a loan with three of
// them would come three times; Distinct leaves one, as no T22 column is selected.
const TDocumentSearch& LoanSearch() {
  static const TDocumentSearch search{
      "É necessário informar o nome do funcionário.",
      {"Select Distinct T21.*, T16_Funcionario From T21_EMP1 T21, T16_FUNC, T22_EMP2 Where T21_NumFunc "
       "= "
       "T16_NumFunc and T21_NumEmprest = T22_NumEmprest and T22_NumKit = 0 and T21_Exclusao is Null and "
       "T16_Funcionario like :p00 Order By T16_Funcionario, T21_Data Desc"},
      {{"T21_NumEmprest", "No. Emprést.", {}},
       {"T16_FUNCIONARIO", "Nome do Funcionário", {}},
       {"T21_Data", "Data", {}},
       {"T21_Obs1", "Observações", {}}}};
  return search;
}

} // namespace

TForm675::TForm675(QWidget* parent) : TForm945(parent) {
  setObjectName("Form675");
  setWindowTitle("Consulta Empréstimos de Materiais");
  Label11->setText("Informe as iniciais do funcionário");
}

void TForm675::BotaoFiltrarClick() {
  SearchDocuments(*this, LoanSearch());
}

} // namespace quendor
