/*
 * Describes the note of loose issue items as data, a query with its texts and layout, and lets the
 * shared note code do the work. The same description goes to the base class and then to the page
 * preparation, and one look-up function serves both the preparation and the search button.
 */
#include "app/movements/Prog370.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog275.h"
#include "app/movements/document_lookup.h"
#include "app/movements/issue_notes.h"

namespace quendor {

namespace {

// T20_NumKit = 0 keeps only items outside a kit: an issue with two loose materials and a kit of
// three prints two lines.
const TT19NoteSpec& IssueNoteSpec() {
  static const TT19NoteSpec spec{
      "Emissão da Nota de Saída",
      IssueNoteNumber("O número da saída deve ser informado."),
      {Line("Select T19.*, T20.*, T16_Funcionario, T04_NumOriginal, T04_CodBarra, "),
       Line("       T04_NomeMaterial, T04_Unidade, T07_CentroCusto"),
       Line("  From T19_SAI1 T19, T20_SAI2 T20, T04_MATE T04, T16_FUNC T16, T07_CC T07 "), Line("Where "),
       Line("T19_Exclusao   is Null            and "), Line("T19_Saida       = True            and "),
       Line("T19_NumSaida    = T20_NumSaida    and "), Line("T19_NumFunc     = T16_NumFunc     and "),
       Line("T19_NumCC       = T07_NumCC       and "), Line("T20_NumMaterial = T04_NumMaterial and "),
       Line("T20_NumKit      = 0   and "), Line("T19_NumSaida    = :P0     ").Bind("P0", "frNumSaida"),
       Line("Order By T04_NomeMaterial ")},
      "Número da saída inexistente.",
      "Nota de Saída: ",
      true,
      IssueNoteLayout(
          "Nome do Material                      Número Unid.  Quantidade  Unitário           Total", false)};
  return spec;
}

// The dialog stays alive until its choice has been read from T19_NumSaida, the column its search
// must therefore supply.
int IssueLookUp(QWidget* parent) {
  TForm275 dialog(parent);
  return ChooseDocument(dialog, "T19_NumSaida");
}

} // namespace

QUENDOR_REGISTER_FORM("REL4_NotaSaida", Modal, TForm370);

TForm370::TForm370(QWidget* parent) : TForm960(T19NoteDescription(IssueNoteSpec()), parent) {
  setObjectName("Form370");
  PrepareT19Note(*this, IssueNoteSpec(), IssueLookUp);
  // This name is also the one bound to :P0 in the statement; the two must stay equal.
  frNumSaida = &NoteNumberEdit(*this, "frNumSaida");
}

void TForm370::frNumSaidaButtonClick() {
  SearchNoteNumber(*this, "frNumSaida", IssueLookUp);
}

} // namespace quendor
