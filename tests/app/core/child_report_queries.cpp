// Second-process commands for the temporary-table tests: another copy of the program on the same data
// folder, with a data module of its own, running the statements of the material reports until it is
// killed. Answers "ok ..." or "error <message>".

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "engine/components/engine_instance.h"
#include "tests/support/child_commands.h"

#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_report_queries {

std::unique_ptr<quendor::TDM> dm;

const ChildCleanup cleanup([] { dm.reset(); });

// Materials by group and by name, as the material lists read them: a join in an order no index gives,
// so that each run makes a result table of its own.
const std::vector<std::vector<std::string>> kStatements = {
    {"Select T06_NomeGrupo, T04_NomeMaterial, T04_NumMaterial From T04_MATE, T06_GRUP",
     "Where T04_Exclusao is Null and T06_Exclusao is Null and T04_NumGrupo = T06_NumGrupo",
     "Order By T06_NomeGrupo, T04_NomeMaterial"},
    {"Select T04_NumGrupo, Count(*), Sum(T04_EstqAtual) From T04_MATE Group By T04_NumGrupo"},
};

// rq_open FOLDER: the data module on FOLDER.
const ChildCommand open_command("rq_open", [](const std::vector<std::string>& args) {
  if (!qorvan::EngineInitialized())
    qorvan::Initialize();
  dm = std::make_unique<quendor::TDM>(args.at(0));
  dm->OpenDataFolder();
  return std::string("ok");
});

// rq_run COUNT: runs the statements COUNT times through the data module's report query, reading every
// row; answers "ok <rows of the last run>".
const ChildCommand run_command("rq_run", [](const std::vector<std::string>& args) {
  qorvan::TQORVANQuery& query = dm->QueryR();
  int rows = 0;
  for (long i = 0, count = std::stol(args.at(0)); i < count; ++i) {
    rows = 0;
    for (const std::vector<std::string>& statement : kStatements) {
      query.Close();
      quendor::FillQuery(query, statement);
      query.Open();
      for (query.First(); !query.Eof(); query.Next())
        ++rows;
      query.Close();
    }
  }
  return "ok " + std::to_string(rows);
});

} // namespace child_report_queries
} // namespace qorvan::test
