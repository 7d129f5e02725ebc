#pragma once

// TForm070, the login ("Acesso ao Sistema"): shown modally at start when the settings ask for
// passwords. It finds the live, active user by name and checks the typed password against the user's
// stored hash (an old plain password is checked once and replaced by its hash), then fills the
// logged-in user fields of the data module. The third failed attempt of the program's run ends the
// program, and so do quitting and closing the window without having logged in. Esc does nothing.
// UI thread only.

#include <QDialog>

namespace platform {
class TTextEdit;
}

namespace quendor {

class TForm070 : public QDialog {
  Q_OBJECT
public:
  explicit TForm070(QWidget* parent);

  // True once a user has logged in through this window.
  bool LoggedIn() const { return LoggedIn_; }

  void done(int result) override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void BotaoOKClick();
  void BotaoFimClick();
  // Finds the user and checks the password; fills the data module's user fields on success. Engine
  // failures reach the caller.
  bool ValidaAcesso();
  void EndOnce();

  platform::TTextEdit* frNome_;
  platform::TTextEdit* frSenha_;
  bool LoggedIn_ = false;
  bool Ended_ = false;
};

// The failed attempts count for the program's whole run; the suites start each case at zero, as a new
// run would.
void ResetLoginFailures();

} // namespace quendor
