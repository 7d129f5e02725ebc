#pragma once

// TForm124, "Exclusão de Materiais": the list of live materials by one of six keys, and the confirmed
// soft delete of the chosen one through TContrT04_MATE, refused while a live document uses it. The
// outcome, a refusal too, is shown as information. UI thread only.

#include "app/core/Prog944.h"
#include "app/registers/material_list.h"

namespace quendor {

class TForm124 : public TForm944 {
  Q_OBJECT
public:
  explicit TForm124(QWidget* parent = nullptr);

  TMaterialList List;

  // A list already shown is searched again; otherwise the filter takes the focus.
  void FormActivate() override;
  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { List.Click(); }
  void DBGrid1DblClick() override { BotaoExcluiClick(); }
  // Asks, then deletes the current material and searches again.
  void BotaoExcluiClick() override;
};

} // namespace quendor
