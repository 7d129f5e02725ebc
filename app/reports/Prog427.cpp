/*
 * Sets up the one-line material list with the manufacturer's number as its third column, through
 * the parameters of SimplifiedMaterialList.
 */
#include "app/reports/Prog427.h"

#include "app/core/form_registry.h"
#include "app/reports/material_lists.h"

namespace quendor {

// "Select *" returns the columns of both tables, T04_NUMORIGINAL among them. The third column is
// 20 wide, and WithUnit is off, so no unit is asked for.
TForm427::TForm427(QWidget* parent)
    : TForm960(SimplifiedMaterialList({.Caption = "Relação de Materiais - Simplificado 2",
                                       .Title = "Relação de Materiais - Simplificado Mod. 2",
                                       .SelectLine = "Select * From T04_MATE, T06_GRUP Where",
                                       .ThirdChoice = "Número do fabricante",
                                       .ThirdColumn = "T04_NUMORIGINAL",
                                       .ThirdHeading = "No.Fabricante",
                                       .ThirdWidth = 20,
                                       .WithUnit = false,
                                       .ExportTitle = "NUMORIGINAL"}),
               parent) {
  setObjectName("Form427");
}

QUENDOR_REGISTER_FORM("REL_MaterialSimplificado2", Modal, TForm427);

} // namespace quendor
