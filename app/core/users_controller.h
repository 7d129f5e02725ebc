#pragma once

// The users of the program (T01_USUA): the model of one row and the controller that validates it,
// writes it in one transaction, deletes it softly, writes the switch that makes the program ask for a
// login at start, and checks a user's current password.
//
// Passwords are never kept in clear: a new or changed password is stored as its salted slow hash in
// T01_SenhaHash, and T01_Senha (the plain column of old folders) becomes null. Nothing reads a stored
// password back; on an alteration an empty password means "keep the stored one".
//
// A controller serves one operation: fill OBJ_MODEL, call Validar, and only when it returns true call
// Gravar (or Excluir without Validar); then show MSG_MENSAGEM. Engine failures become MSG_MENSAGEM,
// except a failure to start a transaction, which reaches the caller. Uses the data module's Query1
// (Query0 for the switch). UI thread only.

#include "app/core/register_operation.h"

#include <QString>

namespace quendor {

// One row of T01_USUA.
class TModelT01_USUA {
public:
  int F01_NUMUSUARIO = 0;
  QString F01_USUARIO;
  // The password typed in a window (never one read from the table).
  QString F01_SENHA;
  bool F01_DESATIVADO = false;
};

class TContrT01_USUA {
public:
  // The operations of Validar and Gravar.
  static constexpr const QString& kInclusao = quendor::kInclusao;
  static constexpr const QString& kAlteracao = quendor::kAlteracao;
  static const QString kAlteraSenha; // "ALTERASENHA"

  QString MSG_MENSAGEM;
  TModelT01_USUA OBJ_MODEL;

  // Name (inclusion and alteration) and password present, and no other live user of that name.
  // On an alteration an empty password passes (it keeps the stored one); blanks alone never do.
  bool Validar(const QString& vOperacao);
  // Inserts the user (its new number goes into TDM::vConsulta1), changes it (kAlteracao), or stores
  // its new password (kAlteraSenha); any other text is an inclusion.
  bool Gravar(const QString& vOperacao);
  // Writes T03_PedeSenha2; MSG_MENSAGEM is set only on failure.
  bool HabilitarAcesso(bool vOpcao);
  // Writes today's date into the user's exclusion column; the user's denied functions stay.
  bool Excluir();
  // True when `typed` is the current password of user F01_NUMUSUARIO: checked against the stored
  // hash, or against an old plain value the login has not yet replaced. Engine failures are thrown.
  bool SenhaConfere(const QString& typed);
};

} // namespace quendor
