#pragma once

// TForm216, "Converte Pedido de Compra": the modal dialog of an order's conversion into a receipt. It
// asks the receipt's optional data: the supplier's note number, the date (today at start; left empty,
// today), two lines of observations, and whether the items' unit values become the materials' costs.
// BotaoOK closes it with the result OK (Accepted), BotaoFechar and Esc without (Rejected); the caller
// reads the fields after OK. Enter moves to the next field. UI thread only.

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

namespace platform {
class TDateEdit;
class TTextEdit;
} // namespace platform

namespace quendor {

class TForm216 : public QDialog {
  Q_OBJECT
public:
  explicit TForm216(QWidget* parent);

  platform::TTextEdit* frNumNota;
  platform::TDateEdit* frData;
  platform::TTextEdit* frObs1;
  platform::TTextEdit* frObs2;
  QCheckBox* CheckBox1;
  QPushButton* BotaoOK;
  QPushButton* BotaoFechar;

  // frData := today.
  void FormCreate();
  // An empty date becomes today; then the dialog closes with OK.
  void BotaoOKClick();

protected:
  void showEvent(QShowEvent* event) override;

private:
  bool Placed_ = false;
};

} // namespace quendor
