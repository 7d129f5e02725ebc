#pragma once

// The OK of the kit inclusion and alteration pages: validate the header, then save it with the items,
// showing TContrT11_KITS's message. UI thread only.

#include "app/registers/simple_register.h"
#include "platform/data/dataset.h"

class QWidget;

namespace quendor {

// Validates `kit` (number 0: a new kit) and saves it with the rows of `items`; true when saved. A
// refused name is shown as an error and sends the focus to `nameEdit`; the save's outcome is shown as
// information or error.
bool ValidateAndSaveKit(QWidget* form, const TSimpleRow& kit, platform::TDataSet& items, QWidget* nameEdit);

} // namespace quendor
