/*
 * Passes the by-location inventory description to TForm960, whose constructor sets the object name
 * Form960 before Form588 replaces it.
 */
#include "app/reports/Prog588.h"

#include "app/core/form_registry.h"
#include "app/reports/inventory_registers.h"

namespace quendor {

TForm588::TForm588(QWidget* parent) : TForm960(InventoryRegister(TInventoryKind::ByLocation), parent) {
  setObjectName("Form588");
}

QUENDOR_REGISTER_FORM("REL5_InventarioLocal", Modal, TForm588);

} // namespace quendor
