#pragma once

// TForm060, "Inclusão de Usuários": adds a user (name and password; the password is stored only as
// its hash) and, once saved, offers to open the editor of the new user's denied functions. CheckBox1
// is the switch that makes the program ask for a login at start: it is written the moment it is
// clicked, not by OK. A tab form on the inclusion template; UI thread only.

#include "app/core/Prog940.h"

class QCheckBox;

namespace platform {
class TTextEdit;
}

namespace quendor {

class TForm060 : public TForm940 {
  Q_OBJECT
public:
  explicit TForm060(QWidget* parent = nullptr);

  platform::TTextEdit* frUsuario;
  platform::TTextEdit* frSenha;
  QCheckBox* CheckBox1;

  void BotaoOKClick() override;
  void BotaoCancelaClick() override;
  void CheckBox1Click(bool checked);
};

} // namespace quendor
