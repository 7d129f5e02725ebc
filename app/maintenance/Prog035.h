#pragma once

// TForm035, "Aumenta Valor dos Materiais - Por Grupo": multiplies the last cost of every live material,
// or of one group's, by a percentage typed by the user (negative ones lower it; 0 is refused), after a
// confirmation, through AumentaValorCusto (cost_increase_update.h). The window stays open for another
// run; Esc and Fechar close it, and closing it closes the data module's Query0. UI thread only.

#include "platform/data/data_source.h"

#include <QDialog>

class QPushButton;

namespace platform {
class TCalcEdit;
class TDBLookupComboBox;
} // namespace platform

namespace quendor {

class TForm035 : public QDialog {
  Q_OBJECT
public:
  explicit TForm035(QWidget* parent);

  void done(int result) override;

  platform::TDBLookupComboBox* frNUMGRUPO;
  platform::TCalcEdit* frPercentual;
  QPushButton* BotaoOK;
  QPushButton* BotaoFechar;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BotaoOKClick();

  platform::TDataSource DataSourceT06;
};

} // namespace quendor
