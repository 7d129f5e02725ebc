/*
 * Registers the three material group tabs, inclusion, alteration and exclusion, under their form
 * names.
 */
#include "app/registers/Prog100.h"

#include "app/core/form_registry.h"

QUENDOR_REGISTER_FORM("CAD_Grupos_Inc", Tab, quendor::TForm100);
QUENDOR_REGISTER_FORM("CAD_Grupos_Alt", Tab, quendor::TForm102);
QUENDOR_REGISTER_FORM("CAD_Grupos_Exc", Tab, quendor::TForm104);
