// The engine's speed switches (engine/runtime/speed_switches.h) change how fast it computes, never what:
// a second process started with each switch set, and one with all of them off, gives the same rows of
// a join, a DISTINCT, a grouping and a large ORDER BY, and the same report pages byte for byte, as one
// with every mechanism on. The switches are read once per process, so each configuration is a process
// of its own (child_speed_switches.cpp) over one folder loaded here.

#include "app/core/scratch_query.h"
#include "app/core/transaction_guard.h"
#include "engine/os/os_mapped_copy.h"
#include "engine/runtime/speed_switches.h"
#include "platform/ui/date_convert.h"
#include "tests/app/app_test_support.h"
#include "tests/app/reports/speed_switch_queries.h"
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <unistd.h>

namespace quendor::testing {
namespace {

class SpeedSwitches : public AppFolderTest {
protected:
  void Load() {
    TTransactionGuard guard(dm->Database1());
    qorvan::TQORVANQuery& query = dm->Query1();
    FillQuery(query, {"Insert Into T04_MATE (T04_NomeMaterial, T04_Unidade, T04_NumGrupo, T04_Custo, "
                      "T04_EstqAtual, T04_CustoMedio) Values (:p00, 'UN', 1, 1, 0, 0)"});
    query.Prepare();
    for (int i = 1; i <= kSpeedSwitchMaterials; ++i) {
      Param(query, 0).SetAsString("MATERIAL " + std::to_string(100 + i));
      query.ExecSQL();
    }
    query.UnPrepare();
    FillQuery(query, {"Insert Into T19_SAI1 (T19_NumCC, T19_NumFunc, T19_Data, T19_NF, T19_Saida) Values "
                      "(1, 1, :p00, :p01, True)"});
    const qorvan::TDateTime first = platform::ToDateTime(QDate(2024, 1, 1));
    for (int issue = 0; issue < kSpeedSwitchIssues; ++issue) {
      Param(query, 0).SetAsDate(first + issue % 366);
      Param(query, 1).SetAsString("NF" + std::to_string(issue + 1));
      if (!query.Prepared())
        query.Prepare();
      query.ExecSQL();
    }
    query.UnPrepare();
    Exec("Insert Into T20_SAI2 (T20_NumSaida, T20_NumMaterial, T20_Qtd, T20_Valor, T20_Total, T20_NumKit, "
         "T20_QtdKit) Select T19_NumSaida, T04_NumMaterial, T04_NumMaterial, 0.25, T04_NumMaterial * 0.25, "
         "0, 0 "
         "From T19_SAI1, T04_MATE");
    guard.Commit();
  }

  // Whether the engine may view the folder's files at all (a local file system).
  bool FolderViewable() const {
    const int handle = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool viewable = handle >= 0 && qorvan::IsViewableFileSystem(handle);
    if (handle >= 0)
      ::close(handle);
    return viewable;
  }
};

// Every variable of the switches, each removed from a child's environment unless the case sets it.
std::vector<std::string> EverySwitchVariable() {
  std::vector<std::string> variables{qorvan::kAllSpeedMechanismsOff};
  for (const qorvan::TSpeedMechanismSwitch& mechanism : qorvan::SpeedMechanismSwitches())
    variables.push_back(mechanism.Variable);
  return variables;
}

// A child's answer without its bus-error part, and that part.
std::pair<std::string, std::string> SplitBus(const std::string& answer) {
  const size_t bus = answer.rfind(" bus=");
  if (bus == std::string::npos)
    return {answer, ""};
  return {answer.substr(0, bus), answer.substr(bus + 5)};
}

TEST_F(SpeedSwitches, EachSwitchGivesTheSameRowsAndReportPages) {
  Load();
  ASSERT_EQ(Rows("Select Count(*) From T20_SAI2"),
            std::vector<std::string>{std::to_string(kSpeedSwitchIssues * kSpeedSwitchMaterials)});
  dm.reset();
  const std::string command = "speed_run " + folder.Path().string();
  // Each child computes everything at once: its one answer gets a few hang guards.
  const auto deadline = std::chrono::milliseconds(3 * qorvan::test::HangGuardMs());

  const std::vector<std::string> everySwitch = EverySwitchVariable();
  qorvan::test::ChildProcess allOn(qorvan::test::ChildProcess::DefaultProgram(), everySwitch);
  const auto [expected, allOnBus] = SplitBus(allOn.Call(command, deadline));
  ASSERT_EQ(expected.rfind("ok ", 0), 0u) << expected;
  // The rows are not trivially equal: a statement that found nothing would hide a fault.
  EXPECT_EQ(expected.find(" 0:"), std::string::npos) << expected;
  // With the file view on, the engine reads the folder's tables through views and catches their bus
  // errors.
  if (FolderViewable())
    EXPECT_EQ(allOnBus, "engine");

  struct TCase {
    std::string Variable;
    bool FileViewOff;
  };
  std::vector<TCase> cases;
  for (const qorvan::TSpeedMechanismSwitch& mechanism : qorvan::SpeedMechanismSwitches())
    cases.push_back({mechanism.Variable, mechanism.Mechanism == qorvan::TSpeedMechanism::FileView});
  cases.push_back({qorvan::kAllSpeedMechanismsOff, true});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Variable);
    std::vector<std::string> variables;
    for (const std::string& variable : everySwitch)
      variables.push_back(variable == c.Variable ? variable + "=1" : variable);
    qorvan::test::ChildProcess child(qorvan::test::ChildProcess::DefaultProgram(), variables);
    const auto [got, bus] = SplitBus(child.Call(command, deadline));
    EXPECT_EQ(got, expected);
    // The file view switched off makes no view, so nothing installs the bus-error handler; the other
    // switches leave the view as it was.
    if (c.FileViewOff)
      EXPECT_EQ(bus, "unchanged");
    else
      EXPECT_EQ(bus, allOnBus);
  }
}

} // namespace
} // namespace quendor::testing
