#pragma once

// The soft deletion every register controller ends its Excluir with. UI thread only (it uses the data
// module's Query1 and Database1).

#include <QString>
#include <string>
#include <vector>

namespace quendor {

// Runs `update` (its :p00 takes today's date as the exclusion date, its :p01 the key `number`) in one
// transaction. On success `message` is "Exclusão realizada com sucesso." and the result is true; an
// engine failure rolls back, puts the exclusion error with the engine's message into `message` and
// returns false. Raises only when the transaction cannot start.
bool SoftDelete(const std::vector<std::string>& update, int number, QString& message);

} // namespace quendor
