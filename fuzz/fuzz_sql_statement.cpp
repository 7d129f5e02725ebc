// Arbitrary bytes as SQL text. Each input is prepared as one statement on a database folder (with
// the text also split into the leading line offset the caller may give), executed with a plan when it
// prepares, and its text masked and wrapped as plans show it. Only the engine's own errors may come
// out; a transaction left open by an input is rolled back before the next one.

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/engine_error.h"
#include "engine/sql/query_statement.h"
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <string>

using namespace qorvan;

namespace {

struct TFuzzDatabase {
  fuzz::TFuzzFolder Folder;
  // Kept for the whole run (never freed: the engine's own statics outlive the fuzzer's).
  TDataSession* Session = nullptr;
  TDataDirectory* Directory = nullptr;

  TFuzzDatabase() {
    InstallSharedIndexFile();
    DataEngine().ReadLockRetries = DataEngine().WriteLockRetries = DataEngine().TransLockRetries = 2;
    DataEngine().ReadLockWaitTime = DataEngine().WriteLockWaitTime = DataEngine().TransLockWaitTime = 1;
    DataEngine().Initialize("qorvan.lck");
    Session = &DataEngine().StartDataSession();
    Session->SetLockRetries(2);
    Session->SetLockWait(1);
    Directory = Session->OpenDataDirectory("fuzz", Folder.Path());
  }
};

TFuzzDatabase& Database() {
  static TFuzzDatabase* database = new TFuzzDatabase();
  return *database;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzDatabase& database = Database();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string masked = MaskStatementPasswords(text);
  WrapPlanText(masked);
  try {
    TQueryStatement statement(*database.Directory);
    statement.PrepareStatement(text, 1 + static_cast<int32_t>(size % 7), 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, {}, true, plan);
  } catch (const EQORVANEngineError&) {
  }
  if (database.Directory->InTransaction())
    database.Directory->RollbackTransaction();
  return 0;
}
