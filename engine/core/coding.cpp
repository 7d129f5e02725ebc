// Compiles the header-only helpers once so the library is never empty.
#include "engine/core/coding.h"
