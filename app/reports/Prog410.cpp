/*
 * Describes the employee list through the parameters of SimpleRegisterList and passes the result
 * to TForm960.
 */
#include "app/reports/Prog410.h"

#include "app/core/form_registry.h"
#include "app/reports/register_lists.h"

namespace quendor {

// The designated initialisers must stay in the order in which the parameter struct declares its
// members, or the call does not compile.
TForm410::TForm410(QWidget* parent)
    : TForm960(SimpleRegisterList({.Caption = "Relação dos Funcionários",
                                   .Note = "Imprime a relação dos funcionários",
                                   .Table = "T16_FUNC",
                                   .Prefix = "T16",
                                   .NameColumn = "T16_Funcionario",
                                   .Heading = "Nome do Funcionário",
                                   .NotFound = "Funcionários não encontrados.",
                                   .ExportTitle = "Funcionario"}),
               parent) {
  setObjectName("Form410");
}

QUENDOR_REGISTER_FORM("REL_RelacaoFuncionarios", Modal, TForm410);

} // namespace quendor
