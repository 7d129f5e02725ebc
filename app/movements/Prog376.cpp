/*
 * Describes the kit requisition note, its layout, query and texts, and hands it to the shared note
 * code that builds and prepares the window. Requisitions share their tables with issues, so the
 * query itself must tell them apart. The button and the page preparation use the same look-up
 * function.
 */
#include "app/movements/Prog376.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog257.h"
#include "app/movements/document_lookup.h"
#include "app/movements/issue_notes.h"

namespace quendor {

namespace {

// Each field named here must be a column of the statement below. The cost centre is absent from
// both: printing it would need a header line here and a join to T07_CC there.
TNoteLayoutSpec KitRequisitionLayout() {
  TNoteLayoutSpec layout;
  layout.DateField = "T19_DataRequis";
  layout.HeaderLines = {{"Funcionário :", "T16_FUNCIONARIO"}};
  layout.Heading = "Kit / Nome do Material                Número Unid.  Quantidade  Unitário           Total";
  layout.NumberField = "T20_NUMMATERIAL";
  // The kit is identified by its number and headed by its name, hence the two fields; a note of
  // loose items sets neither.
  layout.KitField = "T20_NumKit";
  layout.KitNameField = "T11_NOMEKIT";
  layout.TotalLabel = "Total da Nota:";
  layout.ObservationFields = {"T19_OBS1", "T19_OBS2"};
  return layout;
}

// T19_Saida = False selects requisitions, where the issue notes ask for True. The kit join leaves
// out loose items, and the order puts materials alphabetically within each kit name.
const TT19NoteSpec& KitRequisitionNoteSpec() {
  static const TT19NoteSpec spec{
      "Emissão da Nota de Requisição por Kit",
      RequisitionNoteNumber("O número da requisição por kit deve ser informado."),
      {Line("Select T19.*, T20.*, T16_Funcionario, T04_NumOriginal, T04_CodBarra, "),
       Line("       T04_NomeMaterial, T04_Unidade, T11_NomeKit                    "),
       Line("  From T19_SAI1 T19, T20_SAI2 T20, T04_MATE, T16_FUNC, T11_KIT1      "), Line("Where "),
       Line("T19_Exclusao   is Null            and "), Line("T19_Saida       = False           and "),
       Line("T19_NumSaida    = T20_NumSaida    and "), Line("T19_NumFunc     = T16_NumFunc     and "),
       Line("T20_NumMaterial = T04_NumMaterial and "), Line("T20_NumKit      = T11_NumKit      and "),
       Line("T19_NumSaida    = :P0                 ").Bind("P0", "frNumRequis"),
       Line("Order By T11_NomeKit, T04_NomeMaterial")},
      "Número da requisição por kit inexistente.",
      "Nota de Requisição por Kit ",
      false,
      KitRequisitionLayout()};
  return spec;
}

int KitRequisitionLookUp(QWidget* parent) {
  TForm257 dialog(parent);
  return ChooseDocument(dialog, "T19_NumSaida");
}

} // namespace

QUENDOR_REGISTER_FORM("REL_NotaRequisicaoKit", Modal, TForm376);

TForm376::TForm376(QWidget* parent) : TForm960(T19NoteDescription(KitRequisitionNoteSpec()), parent) {
  setObjectName("Form376");
  PrepareT19Note(*this, KitRequisitionNoteSpec(), KitRequisitionLookUp);
  frNumRequis = &NoteNumberEdit(*this, "frNumRequis");
}

void TForm376::frNumRequisButtonClick() {
  SearchNoteNumber(*this, "frNumRequis", KitRequisitionLookUp);
}

} // namespace quendor
