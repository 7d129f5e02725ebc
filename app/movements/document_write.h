#pragma once

// What the writers of the stock documents (orders and receipts, loans) share: the date rule of every
// document header, the text of a failed write, the number read back after a header insert, and the
// refusal of a write whose document someone else changed since the form read it.
//
// UI thread only; the statements run on the data module's scratch queries, inside the caller's
// transaction.

#include "engine/components/query.h"

#include <QDate>
#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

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

// Raises EDocumentChanged unless the statement just run on `query` touched exactly one row.
void RequireOneRow(const qorvan::TQORVANQuery& query);

// The header date checks of every document: "A data precisa ser informada." for no date (a null date
// or the zero day 30/12/1899) and "A data deve ser posteior a 01/01/2001." before that day. True when
// the date passes; else false with the text in `message`.
bool CheckDocumentDate(const QDate& date, QString& message);

// The text of a failed write: the operation's own words, "\r", "Mensagem de erro original: " are in
// `operation`; the engine's message follows.
QString WriteErrorText(const char* operation, const std::exception& error);

// The number the table's auto-increment gave last (this transaction's insert included), read on
// `query` bound to the session of the data module's database. Engine failures reach the caller.
int ReadLastNumber(qorvan::TQORVANQuery& query, const std::string& table);

} // namespace quendor
