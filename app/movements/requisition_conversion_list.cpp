/*
 * Supplies the two requisition conversion tabs with their item statement and grid columns, and
 * joins the document search to the conversion list. Items builds both descriptions, which differ
 * in spacing alone; the constructor hands the chosen one to the base together with the key column
 * T19_NumSaida. The item statement takes the number of the document as :p00.
 */
#include "app/movements/requisition_conversion_list.h"

namespace quendor {

namespace requisition_conversion_list {

// The item statement of `columns`, `moreColumns` and `numberLine` (the tabs space them apart), and the
// grid's columns.
TConversionItems Items(const char* columns, const char* moreColumns, const char* numberLine) {
  // The text in columns ends in a comma that moreColumns continues. Items are matched to T04_MATE
  // by material number, so an item without a material row is not listed.
  return {{columns, moreColumns, "From   T20_SAI2, T04_MATE", "Where ",
           "T20_NumMaterial = T04_NumMaterial and ", numberLine, "Order by T04_NomeMaterial"},
          {{"T20_NumMaterial", "No.Item", {}},
           {"T04_NomeMaterial", QString::fromUtf8("Itens que compõem esta requisição"), {}},
           {"T20_Qtd", "Qtd.", {}},
           {"T20_Valor", "Val.Unit.", {}},
           {"T20_Total", "Total", {}}},
          "T20_Qtd",
          "T20_Valor",
          "T20_Total"};
}

} // namespace requisition_conversion_list

const TConversionItems kRequisitionConversionItems = requisition_conversion_list::Items(
    "Select T20_NumSaida   , T20_NumMaterial, T20_Qtd, T20_Valor, T20_Total, ",
    "       T04_NumOriginal, T04_CodBarra   , T04_NomeMaterial ", "T20_NumSaida  = :p00   ");
const TConversionItems kRequisitionUndoItems = requisition_conversion_list::Items(
    "Select T20_NumSaida  , T20_NumMaterial, T20_Qtd, T20_Valor, T20_Total, ",
    "       T04_NumOriginal , T04_CodBarra , T04_NomeMaterial ", "T20_NumSaida    = :p00   ");

TRequisitionConversionList::TRequisitionConversionList(QWidget* parent, const TDocumentListSearchKind& kind,
                                                       const TConversionItems& items, const QString& caption,
                                                       const QString& hint)
    : TDocumentConversionList(parent, "T19_NumSaida", items, caption, hint), Search(*this, kind) {
}

} // namespace quendor
