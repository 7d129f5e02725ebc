/*
 * Supplies the item lists for converting an order and for undoing a conversion, and the list form
 * they share. Items builds both descriptions from one template, and the form passes the chosen one
 * to its base and adds the document search.
 */
#include "app/movements/order_conversion_list.h"

namespace quendor {

namespace order_conversion_list {

// numberLine is the last condition before Order by, so it must be complete and carry no closing
// "and".
TConversionItems Items(const char* numberLine) {
  return {{"Select T18_NumEntrada  , T18_NumMaterial, T18_Qtd, T18_Valor, T18_Total, ",
           "       T04_NumOriginal , T04_CodBarra   , T04_NomeMaterial ", "From   T18_ENT2, T04_MATE",
           "Where ", "T18_NumMaterial = T04_NumMaterial and ", numberLine, "Order by T04_NomeMaterial"},
          {{"T18_NumMaterial", "No.Item", {}},
           {"T04_NomeMaterial", QString::fromUtf8("Itens que compõem este pedido"), {}},
           {"T18_Qtd", "Qtd.", {}},
           {"T18_Valor", "Val.Unit.", {}},
           {"T18_Total", "Total", {}}},
          "T18_Qtd",
          "T18_Valor",
          "T18_Total"};
}

} // namespace order_conversion_list

// These objects are built during static initialisation, so another file's static initialiser must
// not rely on them being ready.
const TConversionItems kOrderConversionItems = order_conversion_list::Items("T18_NumEntrada  = :p00   ");
const TConversionItems kConversionUndoItems = order_conversion_list::Items("T18_NumEntrada   = :p00   ");

TOrderConversionList::TOrderConversionList(QWidget* parent, const TDocumentListSearchKind& kind,
                                           const TConversionItems& items, const QString& caption,
                                           const QString& hint)
    : TDocumentConversionList(parent, "T17_NumEntrada", items, caption, hint), Search(*this, kind) {
}

} // namespace quendor
