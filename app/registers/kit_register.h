#pragma once

// The kit header (T11_KIT1) as a simple register: its name test, header insert and update, use test,
// soft delete, lists and texts, so the shared controller and list forms serve the kits as they serve the
// groups. What only kits have, the item list, lives in kit_controller.h and kit_items.h. Immutable value,
// created on first use; any thread.

#include "app/registers/simple_register.h"

namespace quendor {

// T11_KIT1, the kits of materials.
const TSimpleRegister& KitsRegister();

} // namespace quendor
