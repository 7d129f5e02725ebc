/*
 * Sets up the one-line material list with the bar code as its third column: SimplifiedMaterialList
 * turns the parameters into a description, which TForm960 then runs.
 */
#include "app/reports/Prog425.h"

#include "app/core/form_registry.h"
#include "app/reports/material_lists.h"

namespace quendor {

// SelectLine ends in "Where" so that conditions can follow it directly. ThirdColumn must be among
// the columns it selects, as T04_CODBARRA is. The four Third parameters describe one column and
// change together.
TForm425::TForm425(QWidget* parent)
    : TForm960(
          SimplifiedMaterialList({.Caption = "Relação de Materiais - Simplificado",
                                  .Title = "Relação de Materiais - Simplificado",
                                  .SelectLine = "Select T06_NOMEGRUPO, T04_NOMEMATERIAL, T04_NUMMATERIAL , "
                                                "T04_UNIDADE , T04_CODBARRA , T04_NUMORIGINAL , T04_CUSTO , "
                                                "T04_PESO , T04_NCM , T04_LOCAL , T04_ESTQMINIMO , "
                                                "T04_ESTQIDEAL , T04_ESTQATUAL , T04_OBS From T04_MATE, "
                                                "T06_GRUP Where",
                                  .ThirdChoice = "Código de barras",
                                  .ThirdColumn = "T04_CODBARRA",
                                  .ThirdHeading = "Cód.Barras",
                                  .ThirdWidth = 13,
                                  .WithUnit = true,
                                  .ExportTitle = "CODBARRA"}),
          parent) {
  setObjectName("Form425");
}

QUENDOR_REGISTER_FORM("REL_MaterialSimplificado", Modal, TForm425);

} // namespace quendor
