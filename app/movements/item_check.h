#pragma once

// The check every stock document's entry form runs on the item under entry before adding it to its
// list (Validar("DETALHE") of the movement controllers), and the operation codes their Validar takes.

#include "app/core/register_operation.h"

#include <QString>
#include <optional>

namespace quendor {

// Validar's item check; kInclusao and kAlteracao (register_operation.h) check the header.
inline const QString kDetalhe = QStringLiteral("DETALHE");

// The input a failed item check names.
inline constexpr int kFocoItemMaterial = 1;
inline constexpr int kFocoItemQtd = 2;
inline constexpr int kFocoItemValor = 3;

// A material is given, the quantity is positive and, for a document with unit values (`valor` given),
// so is the unit value; the first failure gives false with its text in `message` and its input in
// `focus`.
bool CheckItemEntry(int material, double qtd, std::optional<double> valor, QString& message, int& focus);

} // namespace quendor
