// Server procedures called on the real server program: the test host (the program's sources with a
// registry of test procedures) and the shipped program, whose registry is empty. The configuration
// lists the procedures and grants them, through the administration listener as an administrator would.

#include "data_request_peer.h"
#include "server_program.h"

#include "engine/core/remote_administration.h"
#include "engine/core/remote_parameter_block.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/storage/data_file_format.h"

#include <cstring>
#include <filesystem>

namespace qorvan::test {
namespace server_program_procedures_test {

constexpr const char* kUserPassword = "clerk-pw";

class ServerProgramProcedures : public ServerProgram {
protected:
  void StartHost(const std::string& program) {
    FProgram = program;
    FAdminListener = true;
    const std::string folder = FDir.File("stock");
    std::filesystem::create_directories(folder);
    StartWithDatabase("stock", folder, "clerk", kUserPassword, "read");
    if (HasFatalFailure())
      return;
    TDataSession& admin = Client("Admin", "admin-pw");
    admin.Port = FAdminPort;
    admin.SetIsEncrypted(true);
    admin.Remote().Connect();
    admin.Remote().Login();
    // Granted: Echo, Progress, Fail, Missing (configured, no function). Listed but not granted: Secret.
    for (const char* name : {"Echo", "Progress", "Fail", "Missing", "Secret"})
      AddRemoteProcedure(admin, name, "");
    for (const char* name : {"Echo", "Progress", "Fail", "Missing"})
      AddRemoteProcedureUser(admin, name, "clerk", 1);
    AddRemoteProcedureUser(admin, "Secret", "someone", 1);
    FClient = &Client("clerk", kUserPassword);
    FClient->Remote().Connect();
    FClient->Remote().Login();
  }

  TParameterBlock Call(const std::string& name, const TParameterBlock& in) {
    return FClient->CallRemoteProcedure(name, in.DefinitionPointers(), in.RecordBuffer.data(),
                                        in.RecordBuffer.size());
  }

  // The code a call fails with and the procedure its error names; 0 when it succeeds.
  uint16_t CodeOf(const std::string& name, std::string* procedure = nullptr) {
    try {
      Call(name, {});
    } catch (const EQORVANEngineError& error) {
      if (procedure != nullptr)
        *procedure = error.ErrorProcedureName();
      return error.ErrorCode();
    }
    return 0;
  }

  TDataSession* FClient = nullptr;
};

TFieldDefinition Definition(const std::string& name, uint8_t dataType, uint8_t subType, uint16_t dataSize) {
  TFieldDefinition definition;
  definition.FieldName = name;
  definition.DataType = dataType;
  definition.SubType = subType;
  definition.DataSize = dataSize;
  return definition;
}

// Every parameter type comes back with its name, type, size, null flag and value; BLOBs with their
// bytes, an empty BLOB and a null value among them.
TEST_F(ServerProgramProcedures, EveryParameterTypeRoundTrips) {
  StartHost(QORVAN_PROCEDURE_HOST);
  if (HasFatalFailure())
    return;
  struct Case {
    TFieldDefinition Definition;
    bool Present;
    std::string Bytes;
  };
  std::vector<Case> cases = {
      {Definition("Nome", dtString, stPlain, 21), true,
       std::string("Caf\xE9 com a\xE7\xFA"
                   "car")},
      {Definition("Guid", dtString, stGuid, 39), true, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
      {Definition("Dia", dtDate, stPlain, 4), true, std::string("\x10\x20\x0B\x00", 4)},
      {Definition("Memo", dtBlob, stMemo, 0), true, std::string(3000, 'm')},
      {Definition("Foto", dtBlob, stBinary, 0), true, std::string("\x00\xFF\x01\x00", 4)},
      {Definition("Vazio", dtBlob, stMemo, 0), true, ""},
      {Definition("Ativo", dtBoolean, stPlain, 2), true, std::string("\x01\x00", 2)},
      {Definition("Curto", dtSmallInt, stPlain, 2), true, std::string("\xFE\xFF", 2)},
      {Definition("Inteiro", dtInteger, stPlain, 4), true, std::string("\x78\x56\x34\x12", 4)},
      {Definition("Real", dtFloat, stPlain, 8), true, std::string("\x00\x00\x00\x00\x00\x00\xF8\x3F", 8)},
      {Definition("Valor", dtBcd, stMoney, kBcdValueSize), true, std::string(kBcdValueSize, '\x07')},
      {Definition("Bytes", dtBytes, stPlain, 5), true, std::string("\x00\x01\x02\x03\x04", 5)},
      {Definition("Hora", dtTime, stPlain, 4), true, std::string("\x40\x42\x0F\x00", 4)},
      {Definition("Momento", dtTimeStamp, stPlain, 8), true,
       std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {Definition("Palavra", dtWord, stPlain, 2), true, std::string("\xFF\xFF", 2)},
      {Definition("Var", dtVarBytes, stPlain, 6), true, std::string("\x02\x00\xAA\xBB\x00\x00", 6)},
      {Definition("Grande", dtLargeInt, stPlain, 8), true,
       std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8)},
      {Definition("Nulo", dtInteger, stPlain, 4), false, ""},
      {Definition("MemoNulo", dtBlob, stMemo, 0), false, ""},
  };
  TParameterBlock in;
  for (const Case& item : cases)
    in.Add(item.Definition, item.Present, item.Bytes.data(), item.Bytes.size());

  const TParameterBlock out = Call("echo", in);
  ASSERT_EQ(out.Definitions.size(), cases.size());
  EXPECT_EQ(out.RecordBuffer.size(), in.RecordBuffer.size());
  for (size_t index = 0; index < cases.size(); ++index) {
    const TFieldDefinition& got = out.Definitions[index];
    const TFieldDefinition& sent = in.Definitions[index];
    SCOPED_TRACE(sent.FieldName);
    EXPECT_EQ(got.FieldName, sent.FieldName);
    EXPECT_EQ(got.DataType, sent.DataType);
    EXPECT_EQ(got.SubType, sent.SubType);
    EXPECT_EQ(got.DataSize, sent.DataSize);
    const uint8_t* slot = out.RecordBuffer.data() + got.Offset;
    EXPECT_EQ(slot[0], cases[index].Present ? 1 : 0);
    if (got.DataType == dtBlob) {
      const uint32_t size = GetFixed32(slot + 1);
      const uint8_t* bytes = nullptr;
      std::memcpy(&bytes, slot + 5, sizeof bytes);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), cases[index].Bytes);
    } else {
      const uint8_t* sentSlot = in.RecordBuffer.data() + sent.Offset;
      EXPECT_EQ(std::memcmp(slot, sentSlot, size_t{got.DataSize} + 1), 0);
    }
  }
  // A call without parameters is answered with none.
  EXPECT_TRUE(Call("Echo", {}).Definitions.empty());
}

// Progress reaches the client in order while the procedure runs; the client's abort stops it at the
// step it was asked on.
TEST_F(ServerProgramProcedures, ProgressArrivesInOrderAndAbortStopsTheProcedure) {
  StartHost(QORVAN_PROCEDURE_HOST);
  if (HasFatalFailure())
    return;
  std::vector<std::string> seen;
  int32_t abortAt = 0;
  FClient->SetProcedureProgressCallback(
      nullptr, [&](TClientData*, const std::string& status, uint16_t percent, bool& abort) {
        EXPECT_FALSE(abort);
        seen.push_back(status + "@" + std::to_string(percent));
        abort = abortAt != 0 && static_cast<int32_t>(seen.size()) == abortAt;
      });
  auto run = [&](int32_t steps) {
    TParameterBlock in;
    uint8_t value[4];
    PutInt32(value, steps);
    in.Add(Definition("Steps", dtInteger, stPlain, 4), true, value, sizeof value);
    const TParameterBlock out = Call("Progress", in);
    EXPECT_EQ(out.Definitions.size(), 1u);
    EXPECT_EQ(out.Definitions.at(0).FieldName, "Done");
    return GetInt32(out.RecordBuffer.data() + out.Definitions.at(0).Offset + 1);
  };

  EXPECT_EQ(run(4), 4);
  EXPECT_EQ(seen, (std::vector<std::string>{"Passo 1@25", "Passo 2@50", "Passo 3@75", "Passo 4@100"}));

  seen.clear();
  abortAt = 3;
  EXPECT_EQ(run(10), 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"Passo 1@10", "Passo 2@20", "Passo 3@30"}));
}

// A procedure is run only when the configuration lists it, grants it to the user and the program has
// a function of that name; each refusal is 11300 naming the procedure, and the connection serves on.
TEST_F(ServerProgramProcedures, RefusedCallsNameTheProcedureAndTheConnectionServesOn) {
  StartHost(QORVAN_PROCEDURE_HOST);
  if (HasFatalFailure())
    return;
  struct Case {
    const char* Name;
    const char* Named;
  } cases[] = {
      {"Unlisted", "Unlisted"}, // not in the configuration
      {"Secret", "Secret"},     // listed, granted to another user only
      {"Missing", "Missing"},   // granted, but the program has no function of that name
      {"Fail", "Inner"},        // the function's own engine error passes to the client unchanged
      {"", ""},
  };
  for (const Case& item : cases) {
    std::string named;
    EXPECT_EQ(CodeOf(item.Name, &named), QORVAN_REMOTENOPROC) << item.Name;
    EXPECT_EQ(named, item.Named) << item.Name;
  }
  EXPECT_EQ(CodeOf("Echo"), 0);
}

// A hostile peer's parameter blocks are error replies on a connection that serves on.
TEST_F(ServerProgramProcedures, BadParameterBlocksAreErrorRepliesAndTheConnectionServesOn) {
  StartHost(QORVAN_PROCEDURE_HOST);
  if (HasFatalFailure())
    return;
  const std::unique_ptr<RawPeer> loggedIn = LoggedInPeer(FPort, "clerk", kUserPassword);
  if (HasFailure())
    return;
  RawPeer& peer = *loggedIn;
  TFrameReader reply;
  auto definition = [](uint8_t dataType, uint16_t dataSize) {
    std::vector<uint8_t> block(768, 0);
    EncodeFieldDefinition(Definition("P", dataType, stPlain, dataSize), block.data());
    return block;
  };
  struct Case {
    const char* What;
    std::function<void(TFrameBuilder&)> Block;
    uint16_t Code;
  } cases[] = {
      {"a count beyond the definitions",
       [&](TFrameBuilder& body) {
         body.PackWord(2);
         PackBytes(body, definition(dtInteger, 4));
       },
       QORVAN_UNCOMPRESS},
      {"a short definition",
       [&](TFrameBuilder& body) {
         body.PackWord(1);
         PackBytes(body, std::string(100, '\0'));
       },
       QORVAN_UNCOMPRESS},
      {"an unknown type",
       [&](TFrameBuilder& body) {
         body.PackWord(1);
         PackBytes(body, definition(13, 4));
         PackBytes(body, std::string(5, '\1'));
       },
       QORVAN_REMOTEINVREQUEST},
      {"an integer of 8 bytes",
       [&](TFrameBuilder& body) {
         body.PackWord(1);
         PackBytes(body, definition(dtInteger, 8));
         PackBytes(body, std::string(9, '\1'));
       },
       QORVAN_REMOTEINVREQUEST},
      {"a text of no bytes",
       [&](TFrameBuilder& body) {
         body.PackWord(1);
         PackBytes(body, definition(dtString, 0));
         PackBytes(body, std::string(1, '\1'));
       },
       QORVAN_REMOTEINVREQUEST},
      {"a value of the wrong size",
       [&](TFrameBuilder& body) {
         body.PackWord(1);
         PackBytes(body, definition(dtInteger, 4));
         PackBytes(body, std::string(3, '\1'));
       },
       QORVAN_UNCOMPRESS},
      {"BLOB bytes short of the size",
       [&](TFrameBuilder& body) {
         body.PackWord(1);
         PackBytes(body, definition(dtBlob, 12));
         PackBytes(body, std::string("\1\x10\0\0\0\0\0\0\0", 9));
         PackBytes(body, std::string(3, 'b'));
       },
       QORVAN_UNCOMPRESS},
      {"1,025 parameters", [&](TFrameBuilder& body) { body.PackWord(1025); }, QORVAN_REMOTEINVREQUEST},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(test::Call(peer, 1251,
                         [&](TFrameBuilder& body) {
                           body.PackString("Echo");
                           item.Block(body);
                         }),
              item.Code)
        << item.What;
  }
  // The same connection still calls the procedure.
  EXPECT_EQ(test::Call(
                peer, 1251,
                [&](TFrameBuilder& body) {
                  body.PackString("Echo");
                  body.PackWord(1);
                  PackBytes(body, definition(dtInteger, 4));
                  PackBytes(body, std::string("\1\x2A\0\0\0", 5));
                },
                reply),
            0);
  EXPECT_EQ(reply.Word(), 1);
}

// The shipped program runs no procedure at all: a listed, granted name is one it does not have.
TEST_F(ServerProgramProcedures, TheShippedProgramHasNoProcedures) {
  StartHost(QORVAN_SERVER_PROGRAM);
  if (HasFatalFailure())
    return;
  EXPECT_EQ(CodeOf("Echo"), QORVAN_REMOTENOPROC);
  EXPECT_EQ(CodeOf("Progress"), QORVAN_REMOTENOPROC);
}

} // namespace server_program_procedures_test
} // namespace qorvan::test
