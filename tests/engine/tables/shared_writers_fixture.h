#pragma once

// Several processes changing the filter tests' table "itens" (filter_table_fixture.h) at once, without
// transactions: each keeps a writing cursor and a reading cursor open across its changes, as an
// application's forms do. Lock waits that run out and records another process took away are part of
// such a run; any other engine error is a fault.

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/tables/filter_table_fixture.h"

#include <random>
#include <set>
#include <vector>

namespace qorvan::test {

// Waits long enough for a few writers to take turns, short enough to keep the run within seconds.
inline void UseContendedWaits(TDataSession& session) {
  TDataEngine& engine = DataEngine();
  engine.ReadLockRetries = engine.WriteLockRetries = engine.TransLockRetries = 200;
  engine.ReadLockWaitTime = engine.WriteLockWaitTime = engine.TransLockWaitTime = 1;
  session.SetLockRetries(20);
  session.SetLockWait(1);
}

inline bool IsContentionError(uint16_t code) {
  static const std::set<uint16_t> codes{QORVAN_KEYORRECDELETED, QORVAN_NOCURRREC,     QORVAN_RECNOTFOUND,
                                        QORVAN_LOCKREADLOCK,    QORVAN_LOCKWRITELOCK, QORVAN_READLOCK,
                                        QORVAN_WRITELOCK,       QORVAN_LOCKED,        QORVAN_RECLOCKFAILED};
  return codes.count(code) > 0;
}

// `rounds` single changes through `writer` (codes from `nextCode` on), each followed by a short walk of
// `reader`. Returns how many changes gave way to another process; other engine errors propagate.
inline int ChangeItemsAlongsideOthers(TDataCursor& writer, TDataCursor& reader, std::mt19937& random,
                                      int rounds, int32_t& nextCode) {
  int contended = 0;
  std::vector<uint8_t> record(reader.RecordSize());
  for (int i = 0; i < rounds; ++i) {
    try {
      ChangeItems(writer, random, 1, nextCode);
    } catch (const EQORVANEngineError& error) {
      if (!IsContentionError(error.ErrorCode()))
        throw;
      ++contended;
    }
    try {
      reader.SetToBegin();
      for (int n = 0; n < 3 && reader.GetNextRecord(record.data()) == 0; ++n) {
      }
    } catch (const EQORVANEngineError& error) {
      if (!IsContentionError(error.ErrorCode()))
        throw;
    }
  }
  return contended;
}

} // namespace qorvan::test
