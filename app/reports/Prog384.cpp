/*
 * Gives the TForm960 base the purchase-order document list and registers the window as modal
 * REL_RelacaoPedidoCompra.
 */
#include "app/reports/Prog384.h"

#include "app/core/form_registry.h"
#include "app/reports/document_lists.h"

namespace quendor {

TForm384::TForm384(QWidget* parent) : TForm960(DocumentList(TDocumentListKind::PurchaseOrders), parent) {
  setObjectName("Form384");
}

QUENDOR_REGISTER_FORM("REL_RelacaoPedidoCompra", Modal, TForm384);

} // namespace quendor
