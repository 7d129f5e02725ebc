#pragma once

// The header inputs of a requisition as the requisition tabs show them: the date "Data", the employee
// combo beside it and "Observações" frObs (upper case, 40 characters) across both below, in this tab
// order. The combo's name and caption differ between the tabs (frNumFunc "Nome do Funcionário" on the
// entry tab, frNumFornec on the alteration tab). Also the look of a requisition's item group: its texts,
// no balance, and a unit value that is the material's cost, shown and never typed. UI thread only.

#include "app/movements/item_block_form.h"
#include "platform/data/data_source.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/text_edit.h"

#include <QGridLayout>

namespace quendor {

struct TRequisitionHeaderInputs {
  platform::TDBLookupComboBox* Employee;
  platform::TTextEdit* frObs;
};

// Creates the inputs as children of `parent` in `grid` around `date`; the combo, named `comboName` and
// captioned `comboCaption`, lists the rows of `employees` (T16_NUMFUNC / T16_FUNCIONARIO).
TRequisitionHeaderInputs CreateRequisitionHeader(QGridLayout* grid, QWidget* parent, QWidget* date,
                                                 platform::TDataSource& employees, const QString& comboName,
                                                 const QString& comboCaption);

// The item group of a requisition tab whose key input is `key`.
TEntryItemOptions RequisitionItemOptions(TEntryKey key);

// Shows name, unit, value and total read-only and disabled, and hides the quantity's calculator: the unit
// value of a requested item is the material's cost.
void ShowRequisitionCostOnly(QLineEdit* name, QLineEdit* unit, platform::TCalcEdit* value,
                             platform::TCalcEdit* total, platform::TCalcEdit* quantity);

} // namespace quendor
