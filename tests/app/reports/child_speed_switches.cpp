// Second-process commands for the speed-switch tests: a copy of the program, started with one of the
// engine's speed switches set, computing rows and a report over a folder the test loaded. Answers
// "ok ..." with what it computed as digests, or "error <message>".

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "app/reports/Prog340.h"
#include "engine/components/engine_instance.h"
#include "engine/runtime/md5.h"
#include "platform/report/display_list.h"
#include "platform/ui/date_edit.h"
#include "tests/app/reports/speed_switch_queries.h"
#include "tests/support/child_commands.h"

#include <QApplication>
#include <QDate>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_speed_switches {

// The bus-error action this process started with, before any engine code ran: the engine's file view
// installs its own over it (the sanitizers have one of their own at the start).
struct sigaction startingBusAction = [] {
  struct sigaction action {};
  ::sigaction(SIGBUS, nullptr, &action);
  return action;
}();

int argumentCount = 1;
char programName[] = "qorvan_test_child";
char* arguments[] = {programName, nullptr};
std::unique_ptr<QApplication> application;
std::unique_ptr<quendor::TDM> dm;

const ChildCleanup cleanup([] {
  dm.reset();
  application.reset();
});

std::string Hex(const TMD5Digest& digest) {
  std::string text;
  char pair[3];
  for (uint8_t byte : digest.Bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

// "COUNT:DIGEST" of the rows of `sql` in the order they come, each field's display text.
std::string RowsDigest(qorvan::TQORVANQuery& query, const std::string& sql) {
  query.Close();
  quendor::FillQuery(query, {sql});
  query.Open();
  std::string rows;
  int count = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    for (int i = 0; i < query.Fields().Count(); ++i)
      rows += query.Fields()[i].AsString() + "|";
    rows += '\n';
    ++count;
  }
  query.Close();
  return std::to_string(count) + ":" + Hex(MD5Buffer(rows.data(), rows.size()));
}

// speed_run FOLDER: each statement of speed_switch_queries.h over the folder, then the issues-by-date
// report of its first week; answers "ok <rows of each statement> pages=N list=DIGEST bus=B", B being
// "engine" when the engine installed its bus-error handler, else "unchanged".
const ChildCommand run_command("speed_run", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    if (qApp == nullptr)
      application = std::make_unique<QApplication>(argumentCount, arguments);
    if (!qorvan::EngineInitialized())
      qorvan::Initialize();
    dm = std::make_unique<quendor::TDM>(args.at(0));
    dm->OpenDataFolder();
    std::string answer = "ok";
    for (const char* sql : quendor::testing::kSpeedSwitchStatements)
      answer += " " + RowsDigest(dm->Query1(), sql);
    {
      quendor::TForm340 form(nullptr);
      form.findChild<platform::TDateEdit*>("frData1")->SetDate(quendor::testing::kSpeedSwitchReportStart);
      form.findChild<platform::TDateEdit*>("frData2")->SetDate(quendor::testing::kSpeedSwitchReportEnd);
      if (!form.Validacao())
        return std::string("error the report found no rows");
      const std::string list = platform::DisplayListText(form.GenerateReport());
      answer += " rows=" + std::to_string(form.ClientDS1().RecordCount()) +
                " list=" + std::to_string(list.size()) + ":" + Hex(MD5Buffer(list.data(), list.size()));
    }
    dm.reset();
    struct sigaction now {};
    ::sigaction(SIGBUS, nullptr, &now);
    const bool changed =
        (now.sa_flags & SA_SIGINFO) != (startingBusAction.sa_flags & SA_SIGINFO) ||
        ((now.sa_flags & SA_SIGINFO) != 0 ? now.sa_sigaction != startingBusAction.sa_sigaction
                                          : now.sa_handler != startingBusAction.sa_handler);
    return answer + " bus=" + (changed ? "engine" : "unchanged");
  });
});

} // namespace child_speed_switches
} // namespace qorvan::test
