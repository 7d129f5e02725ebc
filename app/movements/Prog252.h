#pragma once

// TForm252, "Alteração de Requisições": finds the live requisitions not yet converted (by number or
// employee) and changes one on the page "Alteração": its date, employee, observation and items, named
// by material number at the material's cost as on the requisition entry tab. Rows that came from a kit
// keep their kit. OK saves through TContrT19_SAID, which moves no stock and refuses a requisition
// someone else converted or deleted since it was opened; then the requisition's note opens and the list
// comes back with it current. UI thread only.

#include "app/movements/alteration_form_base.h"
#include "app/movements/issue_controller.h"
#include "app/movements/requisition_search.h"

namespace quendor {

class TForm252 : public TAlterationFormBase {
  Q_OBJECT
public:
  explicit TForm252(QWidget* parent = nullptr);

  TDocumentListSearch Search;
  // The employee.
  platform::TDBLookupComboBox* frNumFornec;
  platform::TTextEdit* frObs;
  platform::TDataSource DataSourceT16;

  TContrT19_SAID objController;

  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { Search.Click(); }
  // Opens the current requisition on the edit page: its items, its header; focus to the date.
  void BotaoAlteraClick() override;
  // Refuses an empty list, checks the header, saves the change.
  void BotaoOKClick() override;

protected:
  // Every live employee, deactivated ones included, so a stored requisition shows whoever asked.
  void ActivateHeader() override;
  // Validar("DETALHE") on the material, the quantity and the shown cost.
  bool ValidateItem(int material) override;
};

} // namespace quendor
