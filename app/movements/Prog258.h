#pragma once

// TForm258, "Alteração de Requisições - Por Kit": finds the live requisitions not yet converted that
// hold a kit item (by number or employee) and changes one of them on the page "Alteração": its date,
// employee and observation, and its kits, rebuilt from the stored rows (one line per kit number, name
// and count) and added or removed as on the kit requisition tab (kit_block.h). Stored rows keep their
// values, single items of the requisition included. OK saves through TContrT19_SAID, which moves no
// stock and refuses a requisition changed, converted or deleted by someone else since it was opened;
// then the kit requisition note TForm376 opens and the list comes back with it current. UI thread only.

#include "app/movements/document_list_search.h"
#include "app/movements/issue_controller.h"
#include "app/movements/kit_alteration_form.h"

namespace quendor {

class TForm258 : public TKitAlterationForm {
  Q_OBJECT
public:
  explicit TForm258(QWidget* parent = nullptr);

  TDocumentListSearch Search;
  platform::TDBLookupComboBox* frNumFunc;
  platform::TTextEdit* frObs;
  platform::TDataSource DataSourceT16;

  TContrT19_SAID objController;

  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { Search.Click(); }
  // Opens the current requisition on the edit page: its kits, its rows, its header; focus to the date.
  void BotaoAlteraClick() override;
  void BotaoOKClick() override;

protected:
  // Every live employee, deactivated ones included, so a stored requisition shows whoever asked.
  void ActivateHeader() override;
};

} // namespace quendor
