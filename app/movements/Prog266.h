#pragma once

// TForm266, "Conversão da Requisição": what turning a requisition into an issue adds to it: the issue's
// document number, date (today at start) and cost centre (the live, active ones) and two lines of
// observations, which the caller presets. OK closes with the result Accepted once a cost centre is
// chosen (an empty date becomes today); Fechar and Esc close without it. Enter moves to the next input.
// UI thread only.

#include "platform/data/data_source.h"

#include <QDialog>

class QPushButton;

namespace platform {
class TDateEdit;
class TDBLookupComboBox;
class TEnterAsTab;
class TTextEdit;
} // namespace platform

namespace quendor {

class TForm266 : public QDialog {
  Q_OBJECT
public:
  explicit TForm266(QWidget* parent);

  platform::TTextEdit* frNumNota;
  platform::TDateEdit* frData;
  platform::TDBLookupComboBox* frNumCC;
  platform::TTextEdit* frObs1;
  platform::TTextEdit* frObs2;
  QPushButton* BotaoOK;
  QPushButton* BotaoFechar;
  platform::TEnterAsTab* JvEnterAsTab1;

  void BotaoOKClick();

protected:
  // Centred on the main window when first shown.
  void showEvent(QShowEvent* event) override;

private:
  platform::TDataSource DataSourceT07;
  bool Placed_ = false;
};

} // namespace quendor
