#pragma once

// The pieces the material lists share: the optional group, the conditions that keep only live, active
// materials of live, active groups, and the one-line listing of the two simplified lists.

#include "app/reports/report_description.h"

#include <string>

namespace quendor {

// frNumGrupo " Informe o Grupo (opcional) " over the live, active groups; no choice means all.
TCriterion MaterialGroupCriterion();

// The conditions after "Where" (no leading "Where"): live, active materials of live, active groups.
std::string LiveMaterialConditions();

// "and T04_NumGrupo = :P0", added only when a group is chosen.
TSqlLine MaterialGroupLine();

struct TSimplifiedListSpec {
  QString Caption;
  QString Title;
  std::string SelectLine;  // "Select ... From ... Where"
  QString ThirdChoice;     // the third order: "Código de barras" or "Número do fabricante"
  std::string ThirdColumn; // its column
  QString ThirdHeading;    // its printed column heading
  int ThirdWidth = 0;      // in characters
  bool WithUnit = false;   // the unit column after the third one
  std::string ExportTitle; // the third column's spreadsheet title
};

// A simplified material list: the order chosen from name, number, the third column or location, with
// "Separar os itens por grupo." switching the group bands (and the group as first order) on and off.
TReportDescription SimplifiedMaterialList(const TSimplifiedListSpec& spec);

} // namespace quendor
