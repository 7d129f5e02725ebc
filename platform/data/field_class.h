#pragma once

// The class of field object a dataset makes for a field type, by name ("TIntegerField"): one field
// object type serves every class here, its behaviour chosen by the data type, so a class is what
// tells a type the dataset holds from one it has no field for.

#include "platform/data/db_types.h"

#include <string>

namespace platform {

struct TFieldClass {
  const char* ClassName;
};

// The class for `type`; nullptr for a type no dataset field holds (unknown, cursor, ADT, array, ...).
const TFieldClass* DefaultFieldClass(TFieldType type);

} // namespace platform
