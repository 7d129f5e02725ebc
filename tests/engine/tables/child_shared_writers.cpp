// Second-process command for the shared writers test (shared_writers_fixture.h). Answers "ok" and the
// number of changes that gave way to another process, or the engine error code.

#include "engine/index/shared_index_file.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/shared_writers_fixture.h"
#include "tests/support/child_commands.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_shared_writers {

// items_share FOLDER INDEX SEED ROUNDS NEXTCODE: a writing cursor in INDEX's order and a reading one
// in "ByNameCI" order on "itens", open through ROUNDS changes from that seed.
const ChildCommand share_command("items_share", [](const std::vector<std::string>& args) {
  try {
    InstallSharedIndexFile();
    TDataSession session;
    UseContendedWaits(session);
    TDataDirectory* directory = session.OpenDataDirectory("db", args.at(0));
    TDataCursor writer(*directory);
    writer.SetTableName("itens");
    writer.OpenCursor();
    if (args.at(1) != "-")
      writer.SetIndexName(args.at(1));
    TDataCursor reader(*directory);
    reader.SetTableName("itens");
    reader.OpenCursor();
    reader.SetIndexName("ByNameCI");
    std::mt19937 random(static_cast<uint32_t>(std::stoul(args.at(2))));
    int32_t nextCode = std::stoi(args.at(4));
    const int contended = ChangeItemsAlongsideOthers(writer, reader, random, std::stoi(args.at(3)), nextCode);
    return "ok " + std::to_string(contended);
  } catch (const EQORVANEngineError& error) {
    return std::to_string(error.ErrorCode());
  }
});

} // namespace child_shared_writers
} // namespace qorvan::test
