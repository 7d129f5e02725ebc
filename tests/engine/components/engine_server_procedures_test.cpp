// Server procedures between components: the engine component runs the server in this process and
// answers calls in OnServerProcedure through the calling session's RemoteParams; a remote session
// component calls them with its own RemoteParams and hears their progress.

#include "engine/components/engine_instance.h"
#include "engine/components/session.h"
#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/data_server.h"
#include "engine/server/server_configuration.h"
#include "platform/data/db_error.h"
#include "tests/engine/components/server_engine_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace qorvan::test {
namespace engine_server_procedures_test {

using platform::TFieldType;

// Exercises server procedures with the server and its callers in one process, which lets a handler
// record straight into a test's locals. SetUp starts the server and registers users and
// procedures; each test then installs its own handler and calls through a client session.
// Parameters travel from the caller's RemoteParams to those of the server-side session, and
// whatever the handler leaves there comes back as the caller's new set. Progress messages go to
// the caller while the handler runs, and the abort flag returns the other way.
class EngineServerProcedures : public ServerEngineTest {
protected:
  // The base fixture is set up first, and the engine must be active before users and procedures
  // can be added.
  void SetUp() override {
    ServerEngineTest::SetUp();
    TQORVANEngineInstance& engine = EngineInstance();
    engine.SetActive(true);
    engine.AddServerUser("anna", "anna-pw", "", false, 5);
    engine.AddServerUser("bia", "bia-pw", "", false, 5);
    for (const char* name : {"Eco", "Passos"}) {
      engine.AddServerProcedure(name, "");
      // Grants execute, bit 0 of the mask, to one user only, so the other can stand for a caller
      // without rights.
      engine.AddServerProcedureUser(name, "anna", 1);
    }
  }
};

// Values of every kind go to the handler and come back; the handler's new parameter reaches the caller.
TEST_F(EngineServerProcedures, RemoteParamsCarryEveryKindOfValueBothWays) {
  std::string seenName;
  EngineInstance().OnServerProcedure = [&](TQORVANEngine&, TQORVANSession& server, const std::string& name) {
    seenName = name;
    // The session passed to the handler already owns an engine handle.
    EXPECT_TRUE(server.AcquiredHandle());
    TQORVANParams& params = server.RemoteParams();
    // Reads the caller's 21 and adds a parameter holding 42, which must then exist on the caller's
    // side too.
    params.CreateParam(platform::ftInteger, "Dobro")
        .SetAsInteger(params.ParamByName("Inteiro").AsInteger() * 2);
    params.ParamByName("Texto").SetAsString(params.ParamByName("Texto").AsString() + " ok");
  };
  TQORVANSession& client = Client("anna", "anna-pw");
  // This reference is used again after the call to count the returned parameters.
  TQORVANParams& params = client.RemoteParams();
  const std::string memo(3000, 'm');
  // The explicit length of 4 is essential: the data begins with a zero byte, and without a length
  // the string would end there and be empty.
  const std::string blob("\x00\xFF\x01\x00", 4);
  params.CreateParam(platform::ftString, "Texto").SetAsString("Açúcar");
  params.CreateParam(platform::ftSmallint, "Curto").SetAsSmallInt(-2);
  params.CreateParam(platform::ftInteger, "Inteiro").SetAsInteger(21);
  // The largest 16-bit unsigned value, which would turn into -1 if it were carried as signed.
  params.CreateParam(platform::ftWord, "Palavra").SetAsWord(65535);
  // Needs more than 32 bits, and the int64_t is required for the shift itself to be valid.
  params.CreateParam(platform::ftLargeint, "Grande").SetAsLargeInt(int64_t{1} << 40);
  // 1.5, like the 0.75 and 45000.5 below, is exact in binary, so the checks can compare for
  // equality.
  params.CreateParam(platform::ftFloat, "Real").SetAsFloat(1.5);
  params.CreateParam(platform::ftBCD, "Valor").SetAsBCD(12345678);
  params.CreateParam(platform::ftBoolean, "Ativo").SetAsBoolean(true);
  params.CreateParam(platform::ftDate, "Dia").SetAsDate(45000);
  params.CreateParam(platform::ftTime, "Hora").SetAsTime(0.75);
  params.CreateParam(platform::ftDateTime, "Momento").SetAsDateTime(45000.5);
  params.CreateParam(platform::ftMemo, "Memo").SetAsMemo(memo);
  params.CreateParam(platform::ftBlob, "Foto").SetAsBlob(blob);
  // An empty blob and the cleared parameter below are separate cases: one comes back as an empty
  // string, the other as null.
  params.CreateParam(platform::ftBlob, "Vazio").SetAsBlob("");
  params.CreateParam(platform::ftInteger, "Nulo").Clear();

  // The procedure is registered as "Eco" and found without regard to case, but the handler
  // receives the name as the caller wrote it.
  client.CallRemoteProcedure("eco");

  EXPECT_EQ(seenName, "eco");
  // The 15 parameters sent plus the one the handler created.
  ASSERT_EQ(params.Count(), 16);
  EXPECT_EQ(client.RemoteParamByName("Texto").AsString(), "Açúcar ok");
  EXPECT_EQ(client.RemoteParamByName("Curto").AsInteger(), -2);
  EXPECT_EQ(client.RemoteParamByName("Inteiro").AsInteger(), 21);
  EXPECT_EQ(client.RemoteParamByName("Palavra").AsInteger(), 65535);
  EXPECT_EQ(client.RemoteParamByName("Grande").AsLargeInt(), int64_t{1} << 40);
  EXPECT_EQ(client.RemoteParamByName("Real").AsFloat(), 1.5);
  EXPECT_EQ(client.RemoteParamByName("Valor").AsCurrency(), 12345678);
  EXPECT_TRUE(client.RemoteParamByName("Ativo").AsBoolean());
  EXPECT_EQ(client.RemoteParamByName("Dia").AsDateTime(), 45000);
  EXPECT_EQ(client.RemoteParamByName("Hora").AsDateTime(), 0.75);
  EXPECT_EQ(client.RemoteParamByName("Momento").AsDateTime(), 45000.5);
  EXPECT_EQ(client.RemoteParamByName("Memo").AsString(), memo);
  EXPECT_EQ(client.RemoteParamByName("Foto").AsString(), blob);
  EXPECT_EQ(client.RemoteParamByName("Vazio").AsString(), "");
  EXPECT_TRUE(client.RemoteParamByName("Nulo").IsNull());
  EXPECT_EQ(client.RemoteParamByName("Dobro").AsInteger(), 42);
  // The types must survive the trip as well, since a blob or date could otherwise come back as a
  // plain string or date-time.
  EXPECT_EQ(client.RemoteParamByName("Foto").DataType(), platform::ftBlob);
  EXPECT_EQ(client.RemoteParamByName("Dia").DataType(), platform::ftDate);
}

// SendProcedureProgress reaches the caller's OnRemoteProcedureProgress in order, and the caller's abort
// comes back to the handler, which stops.
TEST_F(EngineServerProcedures, ProgressReachesTheCallerAndItsAbortStopsTheHandler) {
  EngineInstance().OnServerProcedure = [&](TQORVANEngine&, TQORVANSession& server, const std::string&) {
    int done = 0;
    for (int step = 1; step <= 5; ++step) {
      // Reset for every step, so an abort can only come from the caller's answer to that step.
      bool abort = false;
      server.SendProcedureProgress("Passo " + std::to_string(step), static_cast<uint16_t>(step * 20), abort);
      // Set before the abort check, so the step at which the caller aborts counts as done.
      done = step;
      if (abort)
        break;
    }
    // Clearing first means the caller gets back only "Feitos".
    server.RemoteParams().Clear();
    server.RemoteParams().CreateParam(platform::ftInteger, "Feitos").SetAsInteger(done);
  };
  TQORVANSession& client = Client("anna", "anna-pw");
  std::vector<std::string> seen;
  // 0 never aborts, because seen already holds at least one entry when the two are compared.
  size_t abortAt = 0;
  client.OnRemoteProcedureProgress = [&](TQORVANSession& sender, const std::string& status, uint16_t percent,
                                         bool& abort) {
    EXPECT_EQ(&sender, &client);
    seen.push_back(status + "@" + std::to_string(percent));
    // Compares after the append, so abortAt is the number of the message that aborts, counted from
    // 1.
    abort = seen.size() == abortAt;
  };
  client.CallRemoteProcedure("Passos");
  EXPECT_EQ(client.RemoteParamByName("Feitos").AsInteger(), 5);
  EXPECT_EQ(seen, (std::vector<std::string>{"Passo 1@20", "Passo 2@40", "Passo 3@60", "Passo 4@80",
                                            "Passo 5@100"}));

  // The abort depends on the size of seen, so entries left from the first call would prevent it
  // from ever matching 2.
  seen.clear();
  abortAt = 2;
  client.CallRemoteProcedure("Passos");
  EXPECT_EQ(client.RemoteParamByName("Feitos").AsInteger(), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"Passo 1@20", "Passo 2@40"}));

  // Outside a server procedure nothing is sent and abort stays as it was.
  bool abort = false;
  // A client session outside a handler has no caller to inform, so the call returns quietly.
  client.SendProcedureProgress("fora", 50, abort);
  EXPECT_FALSE(abort);
}

// A name the configuration does not list, or does not grant the user, never reaches the handler; an
// inactive session refuses the call.
TEST_F(EngineServerProcedures, RefusedCallsNeverReachTheHandler) {
  int calls = 0;
  EngineInstance().OnServerProcedure = [&](TQORVANEngine&, TQORVANSession&, const std::string&) { ++calls; };
  // Turns a call into its error code, with 0 for success. Other exception types pass through and
  // fail the test.
  auto codeOf = [](TQORVANSession& session, const std::string& name) {
    try {
      session.CallRemoteProcedure(name);
    } catch (const EQORVANEngineError& error) {
      return static_cast<int>(error.ErrorCode());
    }
    return 0;
  };
  TQORVANSession& bia = Client("bia", "bia-pw");
  // A missing grant gives the same code as an unknown name, so the caller cannot tell from it
  // whether the procedure exists.
  EXPECT_EQ(codeOf(bia, "Eco"), QORVAN_REMOTENOPROC);
  TQORVANSession& anna = Client("anna", "anna-pw");
  EXPECT_EQ(codeOf(anna, "Outro"), QORVAN_REMOTENOPROC);
  EXPECT_EQ(calls, 0);
  // The permitted call shows that the handler is really attached; without it, the count of 0 above
  // would prove nothing.
  EXPECT_EQ(codeOf(anna, "Eco"), 0);
  EXPECT_EQ(calls, 1);

  // Never opened, so the refusal is a database error with a message and not an engine error code.
  TQORVANSession inactive;
  inactive.SetSessionName("Parado");
  try {
    inactive.CallRemoteProcedure("Eco");
    FAIL() << "called";
  } catch (const platform::EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Cannot perform this operation on an inactive session");
  }
}

} // namespace engine_server_procedures_test
} // namespace qorvan::test
