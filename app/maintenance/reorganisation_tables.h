#pragma once

// The table work of the file reorganisation, one data file at a time, through a maintenance table
// component (an engine table of the default session that addresses the table by its data file in the
// data folder and opens it exclusively): verification with repair, the rebuild of its indexes and its
// record count. Exclusive access is what keeps another copy of the program from having the table open
// meanwhile: a table held elsewhere fails the verification and is left as it is, index included.
// UI thread only.

#include "engine/components/table.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace quendor {

// One row of the reorganisation's list: the data file's name and what it holds.
struct TReorganisationTable {
  QString Tabela;
  QString Descricao;
};

// The sixteen tables, "T01_USUA.DAT" ("Usuários") to "T22_EMP2.DAT" ("Itens dos Empréstimos"), in the
// order the window lists them.
const std::vector<TReorganisationTable>& ReorganisationTables();

// True when `dataFile` ("T04_MATE.DAT") is the data file of one of the sixteen tables, whatever its case.
bool IsReorganisationTable(const QString& dataFile);

enum class TVerifyOutcome {
  Sound,     // found sound, or mended by a repair
  NotFound,  // the folder has no such data file
  Corrupt,   // damaged, and three repairs in a row did not mend it, or too damaged to be opened at all
  NoAccess,  // verification or repair raised for another reason: as a rule another program holds it
  Unchecked, // something else failed before the verification (the table is taken as sound)
};

struct TVerifyResult {
  TVerifyOutcome Outcome = TVerifyOutcome::Unchecked;
  // The records the repairs took away (records they could not keep), summed over the repairs.
  int32_t RecordsRemoved = 0;
};

// Verifies the table; when damage is found repairs it (no forced index rebuild), at most three times,
// stopping at the first repair that finds nothing left to mend.
TVerifyResult VerifyAndRepair(qorvan::TQORVANTable& table, const QString& folder, const QString& dataFile);

// Drops every index of the table and creates its primary and secondary indexes as a new folder has them
// (data_tables.h). Engine failures reach the caller; the table is left closed.
void RebuildIndexes(qorvan::TQORVANTable& table, const QString& folder, const QString& dataFile);

// The table's record count, read under an exclusive open. Engine failures reach the caller; the table is
// left closed.
int32_t CountRecords(qorvan::TQORVANTable& table, const QString& folder, const QString& dataFile);

} // namespace quendor
