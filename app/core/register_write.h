#pragma once

// The one-transaction write every register controller ends its Gravar and Excluir with. UI thread only
// (it uses the data module's Query1 and Database1).

#include "engine/components/query.h"

#include <QString>
#include <functional>

namespace quendor {

// Runs `statement` on the data module's Query1 in one transaction and commits: true with `done` as the
// message, or false with `failure` followed by the engine's message, everything rolled back. Raises only
// when the transaction cannot start.
bool RegisterWrite(QString& message, const std::function<void(qorvan::TQORVANQuery&)>& statement,
                   const char* done, const char* failure);

} // namespace quendor
