/*
 * Describes the note of a requisition's loose items, with its own layout, query and texts, and
 * gives it to the shared note code for building and then preparing the window. The number field
 * feeds the query's only parameter, and both ways of looking a number up go through one function.
 */
#include "app/movements/Prog396.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog255.h"
#include "app/movements/document_lookup.h"
#include "app/movements/issue_notes.h"

namespace quendor {

namespace {

// The kit fields are left unset, as the statement admits no kit items. Only the first observation
// is named, where the kit requisition note names two.
TNoteLayoutSpec RequisitionLayout() {
  TNoteLayoutSpec layout;
  layout.DateField = "T19_DataRequis";
  layout.HeaderLines = {{"Funcionário:", "T16_FUNCIONARIO"}};
  layout.Heading = "Nome do Material / No. Fabricante     Número Unid.  Quantidade  Unitário           Total";
  // This column comes from T04_MATE and is listed by name in the statement, which takes only some
  // columns of that table.
  layout.NumberField = "T04_NUMMATERIAL";
  layout.TotalLabel = "Total do Pedido:";
  layout.ObservationFields = {"T19_OBS1"};
  return layout;
}

// Two conditions set the scope: T19_Saida <> True shuts out issues, and T20_NumKit = 0 shuts out
// kit items. A requisition of three loose materials and one kit gives three rows.
const TT19NoteSpec& RequisitionNoteSpec() {
  static const TT19NoteSpec spec{
      "Emissão da Requisição",
      RequisitionNoteNumber("O número da requisição deve ser informado."),
      {Line("Select T19.*, T20.*, T16_Funcionario, T04_NumOriginal, T04_CodBarra, "),
       Line("       T04_NomeMaterial, T04_Unidade, T04_NumMaterial                "),
       Line("  From T19_SAI1 T19, T20_SAI2 T20, T04_MATE, T16_FUNC "), Line("Where "),
       Line("T19_Exclusao     is Null            and "), Line("T19_Saida        <> True            and "),
       Line("T19_NumSaida     =  T20_NumSaida    and "), Line("T19_NumFunc      =  T16_NumFunc     and "),
       Line("T20_NumMaterial  =  T04_NumMaterial and "), Line("T20_NumKit       =  0 and "),
       Line("T19_NumSaida     = :P0    ").Bind("P0", "frNumRequis"), Line("Order By T04_NomeMaterial ")},
      "Número da requisição inexistente.",
      "Requisição ",
      false,
      RequisitionLayout()};
  return spec;
}

int RequisitionLookUp(QWidget* parent) {
  TForm255 dialog(parent);
  return ChooseDocument(dialog, "T19_NumSaida");
}

} // namespace

QUENDOR_REGISTER_FORM("REL_NotaRequisicao", Modal, TForm396);

TForm396::TForm396(QWidget* parent) : TForm960(T19NoteDescription(RequisitionNoteSpec()), parent) {
  setObjectName("Form396");
  PrepareT19Note(*this, RequisitionNoteSpec(), RequisitionLookUp);
  frNumRequis = &NoteNumberEdit(*this, "frNumRequis");
}

void TForm396::frNumRequisButtonClick() {
  SearchNoteNumber(*this, "frNumRequis", RequisitionLookUp);
}

} // namespace quendor
