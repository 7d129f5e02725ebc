#pragma once

// TForm068, "Mudança da Senha": the logged-in user changes their own password. The current password
// is checked against the one stored for the user (its hash), never against a copy kept in memory; the
// third wrong current password in the window's life ends the program. An empty new password is
// refused. Esc, BotaoFechar and the close box just close the window. Shown modally by FER_AlteraSenha;
// UI thread only.

#include <QDialog>

class QPushButton;

namespace platform {
class TTextEdit;
}

namespace quendor {

class TForm068 : public QDialog {
  Q_OBJECT
public:
  explicit TForm068(QWidget* parent);

  void BotaoOKClick();

private:
  platform::TTextEdit* frUsuario_;
  platform::TTextEdit* frSenha_;
  platform::TTextEdit* frNovaSenha_;
  int vTentativa = 0;
};

} // namespace quendor
