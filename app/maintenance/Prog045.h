#pragma once

// TForm045, "Exclui Pedidos, Entradas, Requisições, Saídas e Empréstimos ": after a confirmation,
// erases every stock movement through ExcluiTodosLancamentos (delete_movements_write.h) and closes on
// success. Creating the window closes and reopens the data module's database, which closes every
// dataset open on it. Esc and Fechar close it. UI thread only.

#include <QDialog>

class QPushButton;

namespace quendor {

class TForm045 : public QDialog {
  Q_OBJECT
public:
  explicit TForm045(QWidget* parent);

  QPushButton* BotaoOK;
  QPushButton* BotaoFechar;

private:
  void BotaoOKClick();
};

} // namespace quendor
