/*
 * Gives the document writers a common frame: a transaction runner that turns exceptions into
 * messages, and the checks a body calls inside it. A body reports trouble by throwing, as
 * RequireOneRow does, and RunDocumentWrite picks the text and the focus from the exception's type.
 * ReadLastNumber must follow the insert on the same database session.
 */
#include "app/movements/document_write.h"

#include <algorithm>

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "app/core/transaction_guard.h"
#include "platform/ui/date_convert.h"

namespace quendor {

bool RunDocumentWrite(QString& message, int& focus, const char* done, const char* failed,
                      const std::function<void()>& body) {
  // EDocumentChanged and EWriteRefused are std::exception too, so their handlers must stay ahead
  // of the general one, or their own message and focus would be lost.
  try {
    TTransactionGuard guard(DM().Database1());
    body();
    guard.Commit();
  } catch (const EDocumentChanged&) {
    message = kDocumentoAlterado;
    return false;
  } catch (const EWriteRefused& refusal) {
    message = refusal.Message;
    focus = refusal.Focus;
    return false;
  } catch (const std::exception& error) {
    message = WriteErrorText(failed, error);
    return false;
  }
  message = QString::fromUtf8(done);
  return true;
}

void RequireOneRow(const qorvan::TQORVANQuery& query) {
  if (query.RowsAffected() != 1)
    throw EDocumentChanged();
}

bool CheckDocumentDate(const QDate& date, QString& message) {
  // Tested before the lower bound because a null QDate also compares as earlier than 2001 and
  // would get the wrong message.
  if (platform::ToDateTime(date) == platform::kNoDate) {
    message = QString::fromUtf8("A data precisa ser informada.");
    return false;
  }
  // 31/12/2000 is refused and 01/01/2001 passes.
  if (date < QDate(2001, 1, 1)) {
    message = QString::fromUtf8("A data deve ser posteior a 01/01/2001.");
    return false;
  }
  return true;
}

QString WriteErrorText(const char* operation, const std::exception& error) {
  return QString::fromUtf8(operation) + QString::fromUtf8(error.what());
}

namespace {

std::vector<std::string> LastNumberStatement(const std::string& table) {
  return {"Select LastAutoInc( '" + table + "' ) as qUltimoNumero from " + table + " ", "Top 1"};
}

} // namespace

int ReadLastNumber(qorvan::TQORVANQuery& query, const std::string& table) {
  query.Close();
  query.SetSessionName(DM().Database1().SessionName());
  FillQuery(query, LastNumberStatement(table));
  query.Open();
  return query.FieldByName("qUltimoNumero").AsInteger();
}

int ReadLastNumber(TPreparedStatements& statements, qorvan::TQORVANQuery& role, const std::string& table) {
  // The number is the session's: the statement runs on the session of the database.
  const std::string& session = DM().Database1().SessionName();
  // A role already on the right session is left as it stands; otherwise it is closed before being
  // rebound.
  if (role.SessionName() != session) {
    role.Close();
    role.SetSessionName(session);
  }
  qorvan::TQORVANQuery& query = statements.Query(role, LastNumberStatement(table));
  query.Open();
  const int number = query.FieldByName("qUltimoNumero").AsInteger();
  query.Close();
  return number;
}

TItemQuantities ItemQuantities(platform::TDataSet& items, const std::string& materialField,
                               const std::string& qtdField) {
  TItemQuantities list;
  for (items.First(); !items.Eof(); items.Next())
    list.emplace_back(items.FieldByName(materialField).AsInteger(), items.FieldByName(qtdField).AsFloat());
  // Sorting makes the comparison independent of row order: (7, 2), (3, 1) becomes (3, 1), (7, 2).
  // Repeated materials stay separate pairs.
  std::sort(list.begin(), list.end());
  return list;
}

} // namespace quendor
