#pragma once

// The one-transaction write every register controller ends its Gravar and Excluir with. UI thread only
// (it uses the data module's Query1 and Database1).

#include "engine/components/query.h"

#include <QString>
#include <functional>

namespace quendor {

// The start of the message of a failed write and of a failed delete; the engine's message follows.
inline constexpr const char* kErroGravacao =
    "Ocorreu um erro na gravação do registro no banco de dados.\rMensagem de erro original: ";
inline constexpr const char* kErroExclusao =
    "Ocorreu um erro na exclusão do registro no banco de dados.\rMensagem de erro original: ";

// Runs `statement` on the data module's Query1 in one transaction and commits: true with `done` as the
// message, or false with `failure` followed by the engine's message, everything rolled back. Raises only
// when the transaction cannot start.
bool RegisterWrite(QString& message, const std::function<void(qorvan::TQORVANQuery&)>& statement,
                   const char* done, const char* failure);

} // namespace quendor
