// Second-process commands that post documents (document_tables.h) into a folder: in a loop that a
// test kills at a random moment, or once with a write failing or the power lost at a chosen write.
// Answers "ok ..." or the engine error code.

#include "engine/os/os_fault_injector.h"
#include "tests/engine/core/document_tables.h"
#include "tests/support/child_commands.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_documents {

std::unique_ptr<TDataSession> session;
TDataDirectory* directory = nullptr;
std::unique_ptr<DocumentTables> tables;
std::string folder;
const ChildCleanup cleanup([] {
  tables.reset();
  directory = nullptr;
  session.reset();
});

// doc_open FOLDER: opens the folder and its three document tables.
const ChildCommand open_command("doc_open", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    UseShortLockWaits();
    UseTestIndexFile();
    tables.reset();
    session = std::make_unique<TDataSession>();
    UseShortSessionWaits(*session);
    folder = args.at(0);
    directory = session->OpenDataDirectory("db", folder);
    tables = std::make_unique<DocumentTables>(*directory);
    return std::string("ok");
  });
});

// doc_loop: posts documents 1, 2, 3 ... after those already there, each acknowledged (its number
// appended to FOLDER/acks) once its commit returned; never answers.
const ChildCommand loop_command("doc_loop", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([&] {
    int32_t next = static_cast<int32_t>(ReadQuantities(*tables->movimento).size()) + 1;
    std::ofstream acks(folder + "acks", std::ios::app);
    for (;; ++next) {
      tables->Post(*directory, next);
      acks << next << '\n' << std::flush;
    }
    return std::string("ok");
  });
});

// doc_read: "ok <movements>" when the folder is whole, else "fault <what>".
const ChildCommand read_command("doc_read", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([&] {
    const DocumentState state = ReadDocumentState(*tables);
    return state.fault.empty() ? "ok " + JoinQuantities(state.movements) : "fault " + state.fault;
  });
});

// doc_post_fault KIND N QUANTITY: posts one document while write N of the commit fails from then on
// ("fail", as a process killed there leaves it) or cuts the power ("power"). "ok <fired> <error>", and
// " warned" after a commit that stood with a failure as its warning.
const ChildCommand fault_command("doc_post_fault", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    directory->StartTransaction();
    AppendQuantity(*tables->movimento, std::stoi(args.at(2)));
    AppendQuantity(*tables->diario, std::stoi(args.at(2)));
    SetQuantity(*tables->saldo, 1, ReadQuantities(*tables->saldo).at(0) + std::stoi(args.at(2)));
    OSFault fault;
    fault.operation = OSFaultOperation::kWrite;
    fault.effect = args.at(0) == "power" ? OSFaultEffect::kPowerLoss : OSFaultEffect::kFail;
    fault.nth = std::stoi(args.at(1));
    fault.repeat = true;
    int code = 0;
    {
      ScopedOSFault armed(fault);
      try {
        directory->CommitTransaction(true, true);
      } catch (const EQORVANEngineError& error) {
        code = error.ErrorCode();
      }
      const bool warned = code == 0 && directory->CommitWarning() != nullptr;
      return "ok " + std::to_string(OSFaultInjector::Fired()) + " " + std::to_string(code) +
             (warned ? " warned" : "");
    }
  });
});

// doc_post_power QUANTITY: posts one document durably, then the power goes at once: the disk keeps
// only what was flushed. "ok <error>".
const ChildCommand post_power_command("doc_post_power", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    OSFault fault;
    fault.operation = OSFaultOperation::kWrite;
    fault.effect = OSFaultEffect::kPowerLoss;
    fault.nth = 1 << 30;
    ScopedOSFault armed(fault);
    int code = 0;
    try {
      tables->Post(*directory, std::stoi(args.at(0)));
    } catch (const EQORVANEngineError& error) {
      code = error.ErrorCode();
    }
    OSFaultInjector::CutPowerNow();
    return "ok " + std::to_string(code);
  });
});

// doc_post_two_power N SEED Q1 Q2: posts two documents durably, one after the other, while write N
// counted from the first cuts the power; the disk keeps what was flushed and, with a SEED other than
// 0, some of what was not (OSFault::keep_seed). "ok <commits that returned> <error>", and " warned"
// when the last commit that returned stood with a failure as its warning.
const ChildCommand post_two_power_command("doc_post_two_power", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    OSFault fault;
    fault.operation = OSFaultOperation::kWrite;
    fault.effect = OSFaultEffect::kPowerLoss;
    fault.nth = std::stoi(args.at(0));
    fault.keep_seed = static_cast<uint32_t>(std::stoul(args.at(1)));
    ScopedOSFault armed(fault);
    int returned = 0, code = 0;
    bool warned = false;
    try {
      for (size_t i = 2; i < 4; ++i) {
        tables->Post(*directory, std::stoi(args.at(i)));
        ++returned;
        warned = directory->CommitWarning() != nullptr;
      }
    } catch (const EQORVANEngineError& error) {
      code = error.ErrorCode();
    }
    OSFaultInjector::CutPowerNow();
    return "ok " + std::to_string(returned) + " " + std::to_string(code) + (warned ? " warned" : "");
  });
});

} // namespace child_documents
} // namespace qorvan::test
