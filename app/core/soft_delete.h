#pragma once

// The use test and the soft deletion of the register controllers' Excluir. UI thread only (they use the
// data module's Query1 and Database1).

#include <QString>
#include <string>
#include <vector>

namespace quendor {

// Runs `update` (its :p00 takes today's date as the exclusion date, its :p01 the key `number`) in one
// transaction. On success `message` is "Exclusão realizada com sucesso." and the result is true; an
// engine failure rolls back, puts the exclusion error with the engine's message into `message` and
// returns false. Raises only when the transaction cannot start.
bool SoftDelete(const std::vector<std::string>& update, int number, QString& message);

// Whether the use test `test` (its :p00 takes the key `number`) finds a row on Query1: a live document
// that keeps the record from being deleted. Engine failures reach the caller.
bool UsedBy(const std::vector<std::string>& test, int number);

} // namespace quendor
