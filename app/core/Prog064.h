#pragma once

// TForm064, "Exclusão de Usuários": lists the live users whose name contains the filter and deletes
// the chosen one softly after a confirmation (its denied functions stay). The first user (number 1)
// can never be deleted. The sort chosen by a column click survives a refilter. A tab form on the
// exclusion template; UI thread only.

#include "app/core/Prog944.h"

namespace quendor {

class TForm064 : public TForm944 {
  Q_OBJECT
public:
  explicit TForm064(QWidget* parent = nullptr);

  void FormActivate() override;
  void BotaoFiltrarClick() override;
  void BotaoExcluiClick() override;
  void DBGrid1DblClick() override { BotaoExcluiClick(); }
};

} // namespace quendor
