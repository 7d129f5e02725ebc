/*
 * Checks, stores and softly deletes program users, and compares a typed password with the stored
 * one. The caller's model supplies the values, and the operation text selects the checks and the
 * statement. Reads and writes share the data module's scratch queries, so each method takes what
 * it needs from a result before refilling the query. Writes run under a transaction guard, with
 * errors turned into the message the window shows.
 */
#include "app/core/users_controller.h"
#include "app/core/register_write.h"

#include "app/core/data_module.h"
#include "app/core/password_hash.h"
#include "app/core/register_text.h"
#include "app/core/scratch_query.h"
#include "app/core/soft_delete.h"
#include "app/core/transaction_guard.h"

namespace quendor {

const QString TContrT01_USUA::kAlteraSenha = QStringLiteral("ALTERASENHA");

namespace {

QString WriteFailure(const std::exception& error) {
  return QString::fromUtf8(
             kErroGravacao) +
         QString::fromStdString(error.what());
}

} // namespace

bool TContrT01_USUA::Validar(const QString& vOperacao) {
  if ((vOperacao == kInclusao || vOperacao == kAlteracao) && TrimControl(OBJ_MODEL.F01_USUARIO).isEmpty()) {
    MSG_MENSAGEM = "O nome do usuario precisa ser informado.";
    return false;
  }
  // On an alteration an empty field keeps the stored password; a field of blanks is no password.
  const bool keepsPassword = vOperacao == kAlteracao && OBJ_MODEL.F01_SENHA.isEmpty();
  // Trimming serves this test alone: the field itself is not changed, so a password typed with
  // blanks around it is hashed with them.
  if (!keepsPassword && TrimControl(OBJ_MODEL.F01_SENHA).isEmpty()) {
    MSG_MENSAGEM = "A senha precisa ser informada.";
    return false;
  }
  try {
    qorvan::TQORVANQuery& query = DM().Query1();
    // Only live rows count, so the name of a softly deleted user can be taken again. An alteration
    // also leaves out the user's own number; otherwise saving user 7 under an unchanged name would
    // find row 7 and be refused.
    if (vOperacao == kAlteracao) {
      FillQuery(query, {"Select T01_NumUsuario From T01_USUA ", "Where ", "T01_Exclusao is null  and ",
                        "T01_Usuario     = :p00    ", "and T01_NumUsuario <> :p01 "});
      Param(query, 1).SetAsInteger(OBJ_MODEL.F01_NUMUSUARIO);
    } else {
      FillQuery(query, {"Select T01_NumUsuario From T01_USUA ", "Where ", "T01_Exclusao is null  and ",
                        "T01_Usuario     = :p00    "});
    }
    Param(query, 0).SetAsString(OBJ_MODEL.F01_USUARIO.toStdString());
    query.Open();
    if (!query.Eof()) {
      MSG_MENSAGEM = QString::fromUtf8(
          "Um usuário com este nome já foi cadastrado anteriormente.\rA inclusão não pode ser realizada.");
      return false;
    }
  } catch (const std::exception& error) {
    MSG_MENSAGEM = DatabaseAccessMessage(error);
    return false;
  }
  return true;
}

// Picks one of four statements: password only, alteration without password, alteration with
// password, or insertion. Both updates that store a hash also set the plain column to null in the
// same statement, so the two never disagree.
bool TContrT01_USUA::Gravar(const QString& vOperacao) {
  const bool alteration = vOperacao == kAlteracao;
  const bool passwordOnly = vOperacao == kAlteraSenha;
  // The slow hash is made before the transaction starts, so the tables are not held meanwhile.
  std::string hash;
  // The hash stays empty only for an alteration with an empty password field, and that emptiness
  // later selects the update that leaves both password columns alone. A hashing failure returns
  // here, before any transaction exists.
  if (!(alteration && OBJ_MODEL.F01_SENHA.isEmpty())) {
    try {
      hash = HashPassword(OBJ_MODEL.F01_SENHA.toStdString());
    } catch (const std::exception& error) {
      MSG_MENSAGEM = WriteFailure(error);
      return false;
    }
  }

  // Declared outside the try block so that it outlives the handler: on an error the message is
  // built first, and the rollback follows when the method returns.
  TTransactionGuard guard(DM().Database1());
  try {
    qorvan::TQORVANQuery& query = DM().Query1();
    int newNumber = 0;
    if (passwordOnly) {
      FillQuery(query, {"Update T01_USUA", "Set   ", "T01_SenhaHash  = :p00 , ", "T01_Senha      = Null ",
                        "Where ", "T01_NumUsuario = :p01 "});
      Param(query, 0).SetAsString(hash);
      Param(query, 1).SetAsInteger(OBJ_MODEL.F01_NUMUSUARIO);
      query.ExecSQL();
    } else if (alteration && hash.empty()) {
      FillQuery(query, {"Update T01_USUA", "Set   ", "T01_Desativado = :p00 , ", "T01_Usuario    = :p01   ",
                        "Where ", "T01_NumUsuario = :p02   "});
      Param(query, 0).SetAsBoolean(OBJ_MODEL.F01_DESATIVADO);
      Param(query, 1).SetAsString(OBJ_MODEL.F01_USUARIO.toStdString());
      Param(query, 2).SetAsInteger(OBJ_MODEL.F01_NUMUSUARIO);
      query.ExecSQL();
    } else if (alteration) {
      FillQuery(query, {"Update T01_USUA", "Set   ", "T01_Desativado = :p00 , ", "T01_Usuario    = :p01 , ",
                        "T01_SenhaHash  = :p02 , ", "T01_Senha      = Null   ", "Where ",
                        "T01_NumUsuario = :p03   "});
      Param(query, 0).SetAsBoolean(OBJ_MODEL.F01_DESATIVADO);
      Param(query, 1).SetAsString(OBJ_MODEL.F01_USUARIO.toStdString());
      Param(query, 2).SetAsString(hash);
      Param(query, 3).SetAsInteger(OBJ_MODEL.F01_NUMUSUARIO);
      query.ExecSQL();
    } else {
      // F01_DESATIVADO is not written on an inclusion; the new row takes whatever the table gives
      // that column.
      FillQuery(query,
                {"Insert into T01_USUA ", "(T01_Usuario , T01_SenhaHash) ", "Values ", "(:p00, :p01) "});
      Param(query, 0).SetAsString(OBJ_MODEL.F01_USUARIO.toStdString());
      Param(query, 1).SetAsString(hash);
      query.ExecSQL();
      // Asked inside the same transaction, straight after the insertion. Top 1 is needed because
      // the select runs over the whole table and would otherwise repeat the number for every user
      // row.
      FillQuery(query, {"Select LastAutoInc( 'T01_USUA' ) as qUltimoNumero from T01_USUA ", "Top 1"});
      query.Open();
      newNumber = query.FieldByName("qUltimoNumero").AsInteger();
      query.Close();
    }
    guard.Commit();
    // Published after the commit, so vConsulta1 never receives the number of a row that was rolled
    // back. Updates leave newNumber at 0 and vConsulta1 untouched.
    if (newNumber > 0)
      DM().vConsulta1 = newNumber;
    MSG_MENSAGEM = QString::fromUtf8("Gravação realizada com sucesso.");
    return true;
  } catch (const std::exception& error) {
    MSG_MENSAGEM = WriteFailure(error);
    return false;
  }
}

bool TContrT01_USUA::HabilitarAcesso(bool vOpcao) {
  TTransactionGuard guard(DM().Database1());
  try {
    qorvan::TQORVANQuery& query = DM().Query0();
    // There is no Where clause: the switch is set in every row of T03_CONF.
    FillQuery(query, {"Update T03_CONF      ", "Set   ", "T03_PedeSenha2 = :p00 "});
    Param(query, 0).SetAsBoolean(vOpcao);
    query.ExecSQL();
    guard.Commit();
    return true;
  } catch (const std::exception& error) {
    MSG_MENSAGEM = WriteFailure(error);
    return false;
  }
}

bool TContrT01_USUA::Excluir() {
  return SoftDelete(
      {"Update T01_USUA", "Set   ", "T01_Exclusao   = :p00 ", "Where ", "T01_NumUsuario = :p01 "},
      OBJ_MODEL.F01_NUMUSUARIO, MSG_MENSAGEM);
}

bool TContrT01_USUA::SenhaConfere(const QString& typed) {
  qorvan::TQORVANQuery& query = DM().Query1();
  FillQuery(query, {"Select T01_SenhaHash, T01_Senha From T01_USUA ", "Where ", "T01_NumUsuario = :p00 "});
  Param(query, 0).SetAsInteger(OBJ_MODEL.F01_NUMUSUARIO);
  query.Open();
  // A number with no row matches no password.
  if (query.Eof())
    return false;
  // Both values are copied into strings before Close, since the comparison runs after the row is
  // gone.
  const std::string hash = query.FieldByName("T01_SenhaHash").AsString();
  const std::string plain = query.FieldByName("T01_Senha").AsString();
  // The stored values leave the scratch query at once.
  query.Close();
  return StoredPasswordMatches(hash, plain, typed.toStdString());
}

} // namespace quendor
