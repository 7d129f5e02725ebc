#pragma once

// TForm062, "Alteração de Usuários": lists the live users whose name contains the filter, changes the
// chosen one's name, password and deactivation, and opens the editor of its denied functions
// (BotaoAcessos). No list carries a password or its hash: the edit tab shows an empty password, and
// leaving it empty keeps the stored one. The sort chosen by a column click survives a refilter. A tab
// form on the alteration template; UI thread only.

#include "app/core/Prog942.h"

class QCheckBox;

namespace quendor {

class TForm062 : public TForm942 {
  Q_OBJECT
public:
  explicit TForm062(QWidget* parent = nullptr);

  platform::TTextEdit* frNome;
  platform::TTextEdit* frSenha;
  QCheckBox* frDesativado;
  QPushButton* BotaoAcessos;

  void FormActivate() override;
  void BotaoFiltrarClick() override;
  void BotaoAlteraClick() override;
  void BotaoCancelaClick() override;
  void BotaoOKClick() override;
  void DBGrid1DblClick() override { BotaoAlteraClick(); }
  void BotaoAcessoClick();
};

} // namespace quendor
