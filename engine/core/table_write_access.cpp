/*
 * Reads write access off the table's own state; the missing lock entry is tested first because the
 * last test dereferences it.
 */
#include "engine/core/table_write_access.h"

#include "engine/core/data_table.h"
#include "engine/core/data_table_locks.h"

namespace qorvan {

bool TableWriteAccessHeld(const TDataTable& table) {
  const TDataTableLocks* locks = table.DataTableLocks();
  return locks == nullptr || table.Exclusive() || table.TableIsLocked() ||
         locks->LockStates().Contains(TLockState::lsWriteLocked);
}

} // namespace qorvan
