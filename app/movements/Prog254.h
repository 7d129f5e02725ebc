#pragma once

// TForm254, "Exclusão de Requisições": the live requisitions not yet converted, searched by number or
// employee (TDocumentListSearch); the chosen one is deleted softly, after a confirmation, through its own
// TContrT19_SAID, which moves no stock and refuses a requisition someone else converted or deleted
// meanwhile. The outcome, a failure too, is shown as information. UI thread only.

#include "app/core/Prog944.h"
#include "app/movements/requisition_search.h"

namespace quendor {

class TForm254 : public TForm944 {
  Q_OBJECT
public:
  explicit TForm254(QWidget* parent = nullptr);

  TDocumentListSearch Search;

  // A list already shown is searched again; otherwise the filter takes the focus.
  void FormActivate() override;
  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { Search.Click(); }
  void DBGrid1DblClick() override { BotaoExcluiClick(); }
  // Asks, then deletes the current requisition and searches again.
  void BotaoExcluiClick() override;
};

} // namespace quendor
