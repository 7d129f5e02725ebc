// Second-process commands over the cursor tests' table "stock" (data_cursor_fixture.h): a cursor of
// this process that appends records and reads what every process wrote. Answers "ok ..." or the engine
// error code.

#include "engine/os/error_codes.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/tables/child_cursor.h"
#include "tests/engine/tables/data_cursor_fixture.h"
#include "tests/support/child_commands.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qorvan::test {
namespace child_data_cursor {

// Made by cursor_open, not at start-up: a session must not be built during static initialisation.
std::unique_ptr<TDataSession> session;
std::unique_ptr<TDataCursor> cursor;

const ChildCleanup cleanup([] {
  cursor.reset();
  session.reset();
});
// cursor_open FOLDER: a cursor on "stock" in FOLDER, with short lock waits.
const ChildCommand open_command("cursor_open", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    OpenChildCursor(session, cursor, args.at(0), "stock");
    return std::string("ok");
  });
});

// cursor_append CODE...: one record per code (name "C<code>", quantity 0).
const ChildCommand append_command("cursor_append", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    StockWriter writer(*cursor->DataTable());
    for (const std::string& code : args)
      writer.Append({std::stoi(code), "C" + code, 0});
    return std::string("ok");
  });
});

// cursor_delete NUMBER...: deletes those records.
const ChildCommand delete_command("cursor_delete", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    StockWriter writer(*cursor->DataTable());
    for (const std::string& number : args)
      writer.Delete(std::stoi(number));
    return std::string("ok");
  });
});

// cursor_set_qtde NUMBER QTDE: gives record NUMBER that quantity.
const ChildCommand set_qtde_command("cursor_set_qtde", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    StockWriter(*cursor->DataTable()).SetQtde(std::stoi(args.at(0)), std::stoi(args.at(1)));
    return std::string("ok");
  });
});

// cursor_codes: after a refresh, "ok <record count> <codes in primary key order>".
const ChildCommand codes_command("cursor_codes", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([&] {
    cursor->Refresh();
    std::string answer = "ok " + std::to_string(cursor->RecordCount());
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0)
      answer += " " + std::to_string(StockWriter::Get(cursor->DataTable()->DataFile(), record.data()).code);
    return answer;
  });
});

// cursor_append_range FIRST COUNT: appends codes FIRST .. FIRST + COUNT - 1 one write at a time,
// outside any transaction; "ok" or the first error code.
const ChildCommand append_range_command("cursor_append_range", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    StockWriter writer(*cursor->DataTable());
    const int first = std::stoi(args.at(0)), count = std::stoi(args.at(1));
    for (int code = first; code < first + count; ++code) {
      // Another writer holding the table is waited for, as an application retries a busy table.
      for (int attempt = 0;; ++attempt) {
        try {
          writer.Append({code, "C" + std::to_string(code), 0});
          break;
        } catch (const EQORVANEngineError& error) {
          if (error.ErrorCode() != QORVAN_WRITELOCK || attempt == 1000)
            throw;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    }
    return std::string("ok");
  });
});

// cursor_reopen FOLDER TIMES: opens a new cursor on "stock" and reads it to the end, TIMES times;
// "ok" or the first error code.
const ChildCommand reopen_command("cursor_reopen", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    TDataDirectory* directory = session->OpenDataDirectory("db", args.at(0));
    for (int i = 0; i < std::stoi(args.at(1)); ++i) {
      TDataCursor reader(*directory);
      reader.SetTableName("stock");
      reader.OpenCursor();
      std::vector<uint8_t> record(reader.RecordSize());
      reader.SetToBegin();
      while (reader.GetNextRecord(record.data()) == 0) {
      }
    }
    return std::string("ok");
  });
});

} // namespace child_data_cursor
} // namespace qorvan::test
