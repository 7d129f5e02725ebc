/*
 * Describes the material group list through the parameters of SimpleRegisterList and passes the
 * result to TForm960.
 */
#include "app/reports/Prog408.h"

#include "app/core/form_registry.h"
#include "app/reports/register_lists.h"

namespace quendor {

// Prefix is the table's column prefix without the underscore, T06 for T06_NomeGrupo, and has to
// change along with Table.
TForm408::TForm408(QWidget* parent)
    : TForm960(SimpleRegisterList({.Caption = "Relação dos Grupos",
                                   .Note = "Imprime a relação dos grupos de materiais",
                                   .Table = "T06_GRUP",
                                   .Prefix = "T06",
                                   .NameColumn = "T06_NomeGrupo",
                                   .Heading = "Nome do Grupo",
                                   .NotFound = "Grupos não encontrados.",
                                   .ExportTitle = "NomeGrupo"}),
               parent) {
  setObjectName("Form408");
}

QUENDOR_REGISTER_FORM("REL_RelacaoGrupos", Modal, TForm408);

} // namespace quendor
