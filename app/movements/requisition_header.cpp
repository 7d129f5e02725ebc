/*
 * Builds the parts that requisition tabs share: the header inputs, the item group's options and
 * the display-only cost inputs. CreateRequisitionHeader places a date input made by the caller and
 * returns the two inputs it creates, for the tab to keep. RequisitionItemOptions is needed to
 * create the item group, and ShowRequisitionCostOnly comes after that, since it works on inputs
 * that must already exist.
 */
#include "app/movements/requisition_header.h"

#include "app/registers/labelled_input.h"

#include <QAction>

namespace quendor {

TRequisitionHeaderInputs CreateRequisitionHeader(QGridLayout* grid, QWidget* parent, QWidget* date,
                                                 platform::TDataSource& employees, const QString& comboName,
                                                 const QString& comboCaption) {
  Labelled(grid, date, "Data", 0, 0);
  TRequisitionHeaderInputs inputs{};
  // Qt's tab order follows creation by default, so the combo is made before the observation.
  inputs.Employee = Labelled(grid, new platform::TDBLookupComboBox(parent, comboName), comboCaption, 0, 1);
  inputs.Employee->SetListSource(&employees);
  inputs.Employee->SetKeyField("T16_NUMFUNC");
  inputs.Employee->SetListField("T16_FUNCIONARIO");
  inputs.frObs = Labelled(grid, new platform::TTextEdit(parent, "frObs", 40, true),
                          QString::fromUtf8("Observações"), 1, 0, 2);
  return inputs;
}

TEntryItemOptions RequisitionItemOptions(TEntryKey key) {
  TEntryItemOptions options;
  options.Key = key;
  options.GroupCaption = QString::fromUtf8(" Itens que compõem a requisição ");
  options.NameColumnTitle = QString::fromUtf8("Itens que compõem esta requisição");
  options.AddCaption = QString::fromUtf8("Adicionar item à requisição");
  options.RemoveQuestion = QString::fromUtf8("Confirma a exclusão do item nesta requisição ?");
  options.DuplicateText = QString::fromUtf8("Este item já foi adicionado a esta requisição.");
  options.BlankKeyText = BlankKeyRefusal(key);
  // What the store holds plays no part in a request.
  options.ShowBalance = false;
  return options;
}

void ShowRequisitionCostOnly(QLineEdit* name, QLineEdit* unit, platform::TCalcEdit* value,
                             platform::TCalcEdit* total, platform::TCalcEdit* quantity) {
  // The casts give the braced list one element type, which the loop needs.
  for (QLineEdit* shown : {name, unit, static_cast<QLineEdit*>(value), static_cast<QLineEdit*>(total)}) {
    shown->setReadOnly(true);
    // Disabling also keeps the focus out of these inputs, so tabbing skips them.
    shown->setEnabled(false);
  }
  quantity->CalculatorAction()->setVisible(false);
}

} // namespace quendor
