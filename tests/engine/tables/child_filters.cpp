// Second-process commands over the filter tests' table "itens" (filter_table_fixture.h): a cursor of
// this process that changes records the way the tests' own cursors do. Answers "ok" or the engine
// error code.

#include "engine/index/shared_index_file.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/child_cursor.h"
#include "tests/engine/tables/filter_table_fixture.h"
#include "tests/support/child_commands.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_filters {

std::unique_ptr<TDataSession> session;
std::unique_ptr<TDataCursor> cursor;

const ChildCleanup cleanup([] {
  cursor.reset();
  session.reset();
});
// items_open FOLDER: a cursor on "itens" in FOLDER, with short lock waits.
const ChildCommand open_command("items_open", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    OpenChildCursor(session, cursor, args.at(0), "itens");
    return std::string("ok");
  });
});

// items_change SEED COUNT NEXTCODE: COUNT random changes (ChangeItems) from that seed.
const ChildCommand change_command("items_change", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    std::mt19937 random(static_cast<uint32_t>(std::stoul(args.at(0))));
    int32_t nextCode = std::stoi(args.at(2));
    ChangeItems(*cursor, random, std::stoi(args.at(1)), nextCode);
    return std::string("ok");
  });
});

// items_recode FROM TO...: gives the record of item FROM the code TO, for each pair in turn.
const ChildCommand recode_command("items_recode", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    for (size_t i = 0; i + 1 < args.size(); i += 2)
      if (!RecodeItem(*cursor, std::stoi(args[i]), std::stoi(args[i + 1])))
        return std::string("no item ") + args[i];
    return std::string("ok");
  });
});

} // namespace child_filters
} // namespace qorvan::test
