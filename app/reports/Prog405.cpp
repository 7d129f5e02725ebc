/*
 * Describes the cost centre list through the parameters of SimpleRegisterList and passes the
 * result to TForm960.
 */
#include "app/reports/Prog405.h"

#include "app/core/form_registry.h"
#include "app/reports/register_lists.h"

namespace quendor {

// Table, Prefix and NameColumn must belong together: the column T07_CentroCusto carries the prefix
// T07 of table T07_CC.
TForm405::TForm405(QWidget* parent)
    : TForm960(SimpleRegisterList({.Caption = "Relação dos Centros de Custos",
                                   .Note = "Imprime a relação dos centros de custos",
                                   .Table = "T07_CC",
                                   .Prefix = "T07",
                                   .NameColumn = "T07_CentroCusto",
                                   .Heading = "Centro de Custo",
                                   .NotFound = "Centro de custo não encontrado.",
                                   .ExportTitle = "CentroCusto"}),
               parent) {
  setObjectName("Form405");
}

QUENDOR_REGISTER_FORM("REL_RelacaoCC", Modal, TForm405);

} // namespace quendor
