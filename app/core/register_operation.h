#pragma once

// The operation codes the register controllers' Validar and Gravar take: only "ALTERAÇÃO" is told
// apart, any other text is an inclusion.

#include <QString>

namespace quendor {

inline const QString kInclusao = QStringLiteral("INCLUSÃO");
inline const QString kAlteracao = QStringLiteral("ALTERAÇÃO");

} // namespace quendor
