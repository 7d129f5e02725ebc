/*
 * Decides whether one item entry may join a document's list, testing material, quantity and unit
 * value in that order and stopping at the first failure.
 */
#include "app/movements/item_check.h"

namespace quendor {

bool CheckItemEntry(int material, double qtd, std::optional<double> valor, QString& message, int& focus) {
  const auto refuse = [&](const char* text, int input) {
    message = QString::fromUtf8(text);
    focus = input;
    return false;
  };
  if (material == 0)
    return refuse("O número do material precisa ser informado.", kFocoItemMaterial);
  // Written as a negated comparison so that NaN is refused too.
  if (!(qtd > 0))
    return refuse("A quantidade informada não é válida.", kFocoItemQtd);
  if (valor && !(*valor > 0))
    return refuse("O valor deve ser maior que zero.", kFocoItemValor);
  return true;
}

} // namespace quendor
