#pragma once

// What the writers of the stock documents (orders and receipts, loans) share: the date rule of every
// document header, the text of a failed write, the number read back after a header insert, and the
// refusal of a write whose document someone else changed since the form read it.
//
// UI thread only; the statements run on the data module's scratch queries, inside the caller's
// transaction.

#include "app/core/prepared_statements.h"
#include "engine/components/query.h"

#include <QDate>
#include <QString>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quendor {

// Shown when a delete, change, conversion, undo or return finds the stored document no longer in the
// state its form read (deleted, converted, its items changed or returned meanwhile).
inline const QString kDocumentoAlterado =
    QString::fromUtf8("O documento foi alterado por outro usuário. Verifique e tente novamente.");

// Raised inside a writer's transaction when the stored document is not in the expected state; the
// writer rolls back and answers kDocumentoAlterado.
class EDocumentChanged : public std::runtime_error {
public:
  EDocumentChanged() : std::runtime_error("document changed by another user") {}
};

// Raised inside a writer's transaction when a check the form already passed fails now (a note number
// another workstation took meanwhile): the writer rolls back and answers `Message` with focus `Focus`.
class EWriteRefused : public std::runtime_error {
public:
  EWriteRefused(QString message, int focus)
      : std::runtime_error("write refused"), Message(std::move(message)), Focus(focus) {}
  QString Message;
  int Focus;
};

// Runs `body` in one transaction on the data module's Database1, committed with a forced flush: true
// with `done` in `message`. Whatever `body` or the transaction raises rolls everything back and gives
// false with kDocumentoAlterado (EDocumentChanged), the refusal and its focus (EWriteRefused), or
// `failed` followed by the engine's message.
bool RunDocumentWrite(QString& message, int& focus, const char* done, const char* failed,
                      const std::function<void()>& body);

// Raises EDocumentChanged unless the statement just run on `query` touched exactly one row.
void RequireOneRow(const qorvan::TQORVANQuery& query);

// The header date checks of every document: "A data precisa ser informada." for no date (a null date
// or the zero day 30/12/1899) and "A data deve ser posteior a 01/01/2001." before that day. True when
// the date passes; else false with the text in `message`.
bool CheckDocumentDate(const QDate& date, QString& message);

// The text of a failed write: the operation's own words, "\r", "Mensagem de erro original: " are in
// `operation`; the engine's message follows.
QString WriteErrorText(const char* operation, const std::exception& error);

// Material and quantity of each item, sorted: what a conversion compares between the items its form
// showed and those stored, so that it converts what the user saw.
using TItemQuantities = std::vector<std::pair<int, double>>;

// The rows of `items` from its first (fields `materialField` and `qtdField`), sorted; the dataset is
// left at its end. Engine failures reach the caller.
TItemQuantities ItemQuantities(platform::TDataSet& items, const std::string& materialField,
                               const std::string& qtdField);

// The number the table's auto-increment gave last (this transaction's insert included), read on
// `query` bound to the session of the data module's database. Engine failures reach the caller.
int ReadLastNumber(qorvan::TQORVANQuery& query, const std::string& table);
// The same on the writer's prepared statement of that text, standing in for `role`.
int ReadLastNumber(TPreparedStatements& statements, qorvan::TQORVANQuery& role, const std::string& table);

} // namespace quendor
