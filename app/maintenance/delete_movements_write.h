#pragma once

// Erasing every stock movement at once: every purchase order, receipt, requisition, issue and loan with
// their items is removed physically (soft-deleted ones too), and every material's balance and average
// cost become 0; materials and their last costs stay. One transaction on the data module's database
// (Query1 deletes, Query2 zeroes), committed with a forced flush; only after the commit is the date of
// the operation stamped in Quendor9.ini (section Zera, key Data), so a failed run leaves no stamp.
// UI thread only.

#include <QDateTime>
#include <QString>

namespace quendor {

// Any failure rolls back (nothing erased, no stamp) and raises; a failure to write the stamp is ignored.
void ExcluiTodosLancamentos();

// "Movimentação excluída em " + `when` as dd/mm/yyyy hh:mm:ss.
QString CarimboExclusao(const QDateTime& when);

} // namespace quendor
