/*
 * Describes the note of an issue's kit items as data and passes it to the shared note code, first
 * to build the window and then to prepare its page. The number typed or looked up is bound into
 * the query, whose rows the layout prints under their kits.
 */
#include "app/movements/Prog372.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog295.h"
#include "app/movements/document_lookup.h"
#include "app/movements/issue_notes.h"

namespace quendor {

namespace {

// The join on T20_NumKit brings in the kit's name and drops items that match no kit. Ordering by
// kit name first keeps a kit's lines together: kit A with bolts and nuts and kit B with bolts
// print as A bolts, A nuts, B bolts.
const TT19NoteSpec& KitIssueNoteSpec() {
  static const TT19NoteSpec spec{
      "Emissão da Nota de Saída por Kit",
      IssueNoteNumber("O número da saída por kit deve ser informado."),
      {Line("Select T19.*, T20.*, T16_Funcionario, T04_NumOriginal, T04_CodBarra, "),
       Line("       T04_NomeMaterial, T04_Unidade, T07_CentroCusto, T11_NomeKit   "),
       Line("  From T19_SAI1 T19, T20_SAI2 T20, T04_MATE, T16_FUNC, T07_CC, T11_KIT1 "), Line("Where "),
       Line("T19_Exclusao   is Null            and "), Line("T19_Saida       = True            and "),
       Line("T19_NumSaida    = T20_NumSaida    and "), Line("T19_NumFunc     = T16_NumFunc     and "),
       Line("T19_NumCC       = T07_NumCC       and "), Line("T20_NumMaterial = T04_NumMaterial and "),
       Line("T20_NumKit      = T11_NumKit      and "),
       Line("T19_NumSaida    = :P0                 ").Bind("P0", "frNumSaida"),
       Line("Order By T11_NomeKit, T04_NomeMaterial")},
      "Número da saída por kit inexistente.",
      "Nota de Saída por Kit: ",
      true,
      IssueNoteLayout(
          "Kit / Nome do Material                Número Unid.  Quantidade  Unitário           Total", true)};
  return spec;
}

// Returns the issue's number, not the kit's, so choosing any kit line of an issue leads to the
// note of all its kits.
int KitIssueLookUp(QWidget* parent) {
  TForm295 dialog(parent);
  return ChooseDocument(dialog, "T19_NumSaida");
}

} // namespace

QUENDOR_REGISTER_FORM("REL4_NotaSaidaKit", Modal, TForm372);

TForm372::TForm372(QWidget* parent) : TForm960(T19NoteDescription(KitIssueNoteSpec()), parent) {
  setObjectName("Form372");
  PrepareT19Note(*this, KitIssueNoteSpec(), KitIssueLookUp);
  frNumSaida = &NoteNumberEdit(*this, "frNumSaida");
}

void TForm372::frNumSaidaButtonClick() {
  SearchNoteNumber(*this, "frNumSaida", KitIssueLookUp);
}

} // namespace quendor
