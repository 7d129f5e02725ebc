/*
 * Builds the inventory register by material from a description given to TForm960, and registers
 * the window as modal.
 */
#include "app/reports/Prog585.h"

#include "app/core/form_registry.h"
#include "app/reports/inventory_registers.h"

namespace quendor {

TForm585::TForm585(QWidget* parent) : TForm960(InventoryRegister(TInventoryKind::ByMaterial), parent) {
  setObjectName("Form585");
}

QUENDOR_REGISTER_FORM("REL5_Inventario", Modal, TForm585);

} // namespace quendor
