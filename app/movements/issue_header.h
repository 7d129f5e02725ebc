#pragma once

// The header inputs of an issue as the issue tabs show them: "Doc. de Saída" frNF (upper case, 40
// characters), the date, "Centro de Custo" frNumCC, "Funcionário" frNumFunc and "Observações" frObs
// (upper case, 40), in this tab order; the stock warnings an issue gives while an item is added, and
// the item under entry put into the model for its check.
// UI thread only.

#include "app/movements/issue_model.h"
#include "platform/data/data_source.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/text_edit.h"

#include <QGridLayout>

namespace quendor {

struct TIssueHeaderInputs {
  platform::TTextEdit* frNF;
  platform::TDBLookupComboBox* frNumCC;
  platform::TDBLookupComboBox* frNumFunc;
  platform::TTextEdit* frObs;
};

// Creates the inputs as children of `parent` in `grid` around `date` (placed beside frNF); the combos
// list the rows of `costCentres` (T07_NUMCC / T07_CENTROCUSTO) and `employees` (T16_NUMFUNC /
// T16_FUNCIONARIO).
TIssueHeaderInputs CreateIssueHeader(QGridLayout* grid, QWidget* parent, QWidget* date,
                                     platform::TDataSource& costCentres, platform::TDataSource& employees);

// Points `costCentres` and `employees` at the data module's look-ups, filled anew: on an alteration tab
// every live row, deactivated ones included (LookupCC_Alt, LookUpFunc_Alt), so a stored issue shows
// what it has; else the active ones (LookupCC_Inc, LookUpFunc_Inc).
void AttachIssueLookups(platform::TDataSource& costCentres, platform::TDataSource& employees,
                        bool alteration);

// The warnings of an issue's item with `balance` (the stored balance shown), `quantity` and
// `minimum` (0: none known): below the minimum (when the settings ask for it) an information; a
// negative balance asks whether to go on. False when the user answered No.
bool IssueStockCheck(QWidget* owner, double balance, double quantity, double minimum);

// The item under entry into an issue's or a requisition's model, for Validar("DETALHE").
inline void SetIssueItem(TModelT19_SAID& model, int material, double quantity, double value) {
  model.T20_NUMMATERIAL = material;
  model.T20_QTD = quantity;
  model.T20_VALOR = value;
}

} // namespace quendor
