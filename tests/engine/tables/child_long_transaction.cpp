// Second-process commands for a transaction bigger than the table's caches: a cursor on "stock" with
// small caches that appends in one transaction, so that the test can kill the process before the
// commit or let it commit. Answers "ok ..." or the engine error code.

#include "engine/core/data_engine.h"
#include "engine/os/os_fault_injector.h"
#include "engine/storage/buffered_file.h"
#include "engine/storage/rollback_journal.h"
#include "tests/engine/tables/child_cursor.h"
#include "tests/engine/tables/long_transaction_rows.h"
#include "tests/support/child_commands.h"

#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_long_transaction {

std::unique_ptr<TDataSession> session;
std::unique_ptr<TDataCursor> cursor;

const ChildCleanup cleanup([] {
  cursor.reset();
  session.reset();
});
// lt_open FOLDER DATA_BYTES INDEX_BYTES: a cursor on "stock" whose data and index caches hold those
// bytes.
const ChildCommand open_command("lt_open", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    TDataEngine& engine = DataEngine();
    engine.MaxDataBufferSize = std::stoi(args.at(1));
    engine.MaxIndexBufferSize = std::stoi(args.at(2));
    TBufferedFile::SetSpillFloor(0);
    OpenChildCursor(session, cursor, args.at(0), "stock");
    return std::string("ok");
  });
});

// lt_append FIRST COUNT: starts a full transaction and appends the long transaction's rows without
// committing; "ok <data blocks spilled> <index pages spilled>".
const ChildCommand append_command("lt_append", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    TDataTable& table = *cursor->DataTable();
    cursor->DataDirectory().StartTransaction();
    StockWriter writer(table);
    const int32_t first = std::stoi(args.at(0)), count = std::stoi(args.at(1));
    for (int32_t k = 0; k < count; ++k)
      writer.Append(LongTransactionRow(first, count, k));
    return "ok " + std::to_string(table.DataFile().SpilledBlockCount()) + " " +
           std::to_string(IndexFileOf(table).SpilledBlockCount());
  });
});

// lt_commit: commits with a forced flush.
const ChildCommand commit_command("lt_commit", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([&] {
    cursor->DataDirectory().CommitTransaction(true, true);
    return std::string("ok");
  });
});

// lt_rewrite_fault PIECE N: in one transaction adds 1 to the quantity of every record, then commits
// (forced flush) with journal pieces of PIECE bytes while write N of the commit and every later one
// fails, as a process killed there leaves the files; "ok <fired> <error>" ("ok 0 0": committed).
const ChildCommand rewrite_command("lt_rewrite_fault", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    TRollbackJournal::SetPieceBytes(std::stoul(args.at(0)));
    TDataDirectory& directory = cursor->DataDirectory();
    directory.StartTransaction();
    TDataFile& file = cursor->DataTable()->DataFile();
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0) {
      StockRow row = StockWriter::Get(file, record.data());
      ++row.qtde;
      StockWriter::Put(file, record.data(), row);
      cursor->ModifyRecord(record.data());
    }
    OSFault fault;
    fault.operation = OSFaultOperation::kWrite;
    fault.nth = std::stoi(args.at(1));
    fault.repeat = true;
    ScopedOSFault armed(fault);
    int code = 0;
    try {
      directory.CommitTransaction(true, true);
    } catch (const EQORVANEngineError& error) {
      code = error.ErrorCode();
    }
    return "ok " + std::to_string(OSFaultInjector::Fired()) + " " + std::to_string(code);
  });
});

} // namespace child_long_transaction
} // namespace qorvan::test
