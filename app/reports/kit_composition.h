#pragma once

// The composition of the kits: for every live, active kit, or for the one whose number is typed, its
// materials with unit, weight, quantity, unit cost and the cost of the quantity, and the kit's total
// cost. The cost is the material's current cost times the kit's quantity, whatever the material's own
// deletion or deactivation. No grand total.

#include "app/reports/report_description.h"

namespace quendor {

TReportDescription KitComposition();

} // namespace quendor
