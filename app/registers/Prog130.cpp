/*
 * Registers the three cost centre tabs, inclusion, alteration and exclusion, under their form
 * names.
 */
#include "app/registers/Prog130.h"

#include "app/core/form_registry.h"

QUENDOR_REGISTER_FORM("CAD_CentroCusto_Inc", Tab, quendor::TForm130);
QUENDOR_REGISTER_FORM("CAD_CentroCusto_Alt", Tab, quendor::TForm132);
QUENDOR_REGISTER_FORM("CAD_CentroCusto_Exc", Tab, quendor::TForm134);
