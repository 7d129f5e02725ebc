/*
 * Classifies an exception by type, then by engine error code, to report whether a table's files
 * are damaged.
 */
#include "engine/components/table_damage.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

namespace qorvan {

bool IsDamagedTableError(const std::exception& error) {
  const auto* engineError = dynamic_cast<const EQORVANEngineError*>(&error);
  if (engineError == nullptr)
    return false;
  switch (engineError->ErrorCode()) {
  case QORVAN_HEADERCORRUPT:
  case QORVAN_FILECORRUPT:
  case QORVAN_MEMOCORRUPT:
  case QORVAN_INDEXCORRUPT:
  case QORVAN_BADSIGNATURE:
  case QORVAN_CANNOTLOADLDDRV:
    return true;
  // A code not listed above counts as no damage.
  default:
    return false;
  }
}

} // namespace qorvan
