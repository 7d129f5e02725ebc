/*
 * Registers the three employee tabs, inclusion, alteration and exclusion, each under its own form
 * name.
 */
#include "app/registers/Prog110.h"

#include "app/core/form_registry.h"

QUENDOR_REGISTER_FORM("CAD_Funcionario_Inc", Tab, quendor::TForm110);
QUENDOR_REGISTER_FORM("CAD_Funcionario_Alt", Tab, quendor::TForm112);
QUENDOR_REGISTER_FORM("CAD_Funcionario_Exc", Tab, quendor::TForm114);
