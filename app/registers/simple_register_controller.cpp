#include "app/registers/simple_register_controller.h"

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "app/core/transaction_guard.h"
#include "app/registers/register_text.h"
#include "platform/ui/date_convert.h"

#include <QDate>
#include <functional>

namespace quendor {
namespace {

// The name and the flag at the positions the register's statements give them.
void SetNameAndFlag(qorvan::TQORVANQuery& query, bool nameFirst, const QString& name, bool deactivated) {
  Param(query, nameFirst ? 0 : 1).SetAsString(name.toStdString());
  Param(query, nameFirst ? 1 : 0).SetAsBoolean(deactivated);
}

// Runs `statement` on Query1 in one transaction and commits: true with `done` as the message, or false
// with `failure` followed by the engine's message (rolled back). Starting the transaction is not caught.
bool Write(QString& message, const std::function<void(qorvan::TQORVANQuery&)>& statement, const char* done,
           const char* failure) {
  TTransactionGuard transaction(DM().Database1());
  try {
    statement(DM().Query1());
    transaction.Commit();
    message = QString::fromUtf8(done);
    return true;
  } catch (const std::exception& error) {
    message = QString::fromUtf8(failure) + QString::fromUtf8(error.what());
    return false;
  }
}

} // namespace

bool TSimpleRegisterCore::Validar(const QString& vOperacao, const TSimpleRow& row) {
  if (TrimControl(row.Name).isEmpty()) {
    MSG_MENSAGEM = Register_.EmptyNameMessage;
    return false;
  }
  try {
    const bool alteration = vOperacao == kAlteracao;
    std::vector<std::string> lines = Register_.DuplicateTest;
    if (alteration)
      lines.push_back(Register_.DuplicateOtherRow);
    qorvan::TQORVANQuery& query = DM().Query1();
    FillQuery(query, lines);
    Param(query, 0).SetAsString(row.Name.toStdString());
    if (alteration)
      Param(query, 1).SetAsInteger(row.Number);
    query.Open();
    if (!query.Eof()) {
      MSG_MENSAGEM = Register_.DuplicateMessage;
      return false;
    }
    return true;
  } catch (const std::exception& error) {
    MSG_MENSAGEM = DatabaseAccessMessage(error);
    return false;
  }
}

bool TSimpleRegisterCore::Gravar(const TSimpleRow& row) {
  return Write(
      MSG_MENSAGEM,
      [&](qorvan::TQORVANQuery& query) {
        if (row.Number != 0) {
          FillQuery(query, Register_.Update);
          SetNameAndFlag(query, Register_.NameFirst, row.Name, row.Deactivated);
          Param(query, 2).SetAsInteger(row.Number);
        } else {
          // A new row is never born deactivated.
          FillQuery(query, Register_.Insert);
          SetNameAndFlag(query, Register_.NameFirst, row.Name, false);
        }
        query.ExecSQL();
      },
      "Gravação realizada com sucesso.",
      "Ocorreu um erro na gravação do registro no banco de dados.\rMensagem de erro original: ");
}

bool TSimpleRegisterCore::Excluir(int number) {
  qorvan::TQORVANQuery& use = DM().Query1();
  FillQuery(use, Register_.UseTest);
  Param(use, 0).SetAsInteger(number);
  use.Open();
  if (!use.Eof()) {
    MSG_MENSAGEM = Register_.InUseHead;
    if (Register_.InUseNamesUser)
      MSG_MENSAGEM += QString::fromStdString(use.Fields()[0].AsString());
    MSG_MENSAGEM += Register_.InUseTail;
    return false;
  }

  return Write(
      MSG_MENSAGEM,
      [&](qorvan::TQORVANQuery& query) {
        FillQuery(query, Register_.Exclusion);
        Param(query, 0).SetAsDate(platform::ToDateTime(QDate::currentDate()));
        Param(query, 1).SetAsInteger(number);
        query.ExecSQL();
      },
      "Exclusão realizada com sucesso.",
      "Ocorreu um erro na exclusão do registro no banco de dados.\rMensagem de erro original: ");
}

void TSimpleRegisterCore::FillList(qorvan::TQORVANQuery& query, const std::vector<std::string>& lines,
                                   const QString& filter) {
  FillQuery(query, lines);
  Param(query, 0).SetAsString("%" + filter.toStdString() + "%");
}

} // namespace quendor
