/*
 * Configures the TForm960 base with the requisitions document list and registers the window as
 * modal REL_RelacaoRequisicao.
 */
#include "app/reports/Prog394.h"

#include "app/core/form_registry.h"
#include "app/reports/document_lists.h"

namespace quendor {

TForm394::TForm394(QWidget* parent) : TForm960(DocumentList(TDocumentListKind::Requisitions), parent) {
  setObjectName("Form394");
}

QUENDOR_REGISTER_FORM("REL_RelacaoRequisicao", Modal, TForm394);

} // namespace quendor
