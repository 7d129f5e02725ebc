// Arbitrary bytes as the body of a request that carries a parameter block: a statement's execution
// (810: statement handle, block, flags) or a server procedure's call (1251: name, block). The body of
// a healthy request with values of many kinds is laid over with the input (its first byte picks the
// request) and read as the server reads it; the block then runs a prepared SELECT, as 810 does, or
// is copied into an out-block, packed as the 1251 reply and read back as the client reads it, which
// must give the same definitions and values. Only the engine's own errors may come out.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_frame.h"
#include "engine/core/remote_parameter_block.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace qorvan;

namespace {

constexpr uint16_t kExecute = 810, kProcedure = 1251;

TFieldDefinition Definition(const char* name, uint8_t dataType, uint8_t subType, uint16_t dataSize) {
  TFieldDefinition definition;
  definition.FieldName = name;
  definition.DataType = dataType;
  definition.SubType = subType;
  definition.DataSize = dataSize;
  return definition;
}

TParameterBlock HealthyBlock() {
  TParameterBlock block;
  uint8_t value[8] = {};
  PutInt32(value, 10);
  block.Add(Definition("Code", dtInteger, stPlain, 4), true, value, 4);
  block.Add(Definition("Name", dtString, stPlain, 21), true, "dez", 4);
  value[0] = 1;
  block.Add(Definition("Ok", dtBoolean, stPlain, 2), true, value, 2);
  block.Add(Definition("Memo", dtBlob, stMemo, 0), true, "memo", 4);
  block.Add(Definition("Empty", dtBlob, stBinary, 0), true, "", 0);
  block.Add(Definition("Price", dtFloat, stPlain, 8), true, "\0\0\0\0\0\0\xF8\x3F", 8);
  block.Add(Definition("Value", dtBcd, stMoney, kBcdValueSize), false, nullptr, 0);
  block.Add(Definition("Raw", dtBytes, stPlain, 3), true, "abc", 3);
  block.Add(Definition("Big", dtLargeInt, stPlain, 8), true, "\1\2\3\4\5\6\7\0", 8);
  return block;
}

// The healthy body of each request (after the frame header).
fuzz::TBytes HealthyBody(uint16_t code, const TParameterBlock& block) {
  TFrameBuilder builder;
  builder.Begin(code);
  if (code == kExecute)
    builder.PackInt32(1);
  else
    builder.PackString("Echo");
  PackParameterBlock(builder, block);
  if (code == kExecute)
    for (int flag = 0; flag < 4; ++flag)
      builder.PackBool(false);
  builder.End(44300, 0, nullptr);
  return fuzz::TBytes(builder.Data() + frame::kHeaderSize,
                      builder.Data() + frame::kHeaderSize + builder.BodySize());
}

// A frame around any body, as a peer's request arrives.
std::vector<uint8_t> Frame(uint16_t code, const fuzz::TBytes& body) {
  TFrameHeader header;
  header.Code = code;
  header.BodySize = static_cast<int32_t>(body.size());
  header.TotalSize = static_cast<int32_t>(FrameSizeFor(static_cast<int64_t>(body.size())));
  std::vector<uint8_t> frame(static_cast<size_t>(header.TotalSize), 0);
  EncodeFrameHeader(header, frame.data());
  std::memcpy(frame.data() + frame::kHeaderSize, body.data(), body.size());
  return frame;
}

struct TTarget {
  fuzz::TFuzzFolder folder;
  TParameterBlock healthy = HealthyBlock();
  fuzz::TBytes executeBody = HealthyBody(kExecute, healthy);
  fuzz::TBytes procedureBody = HealthyBody(kProcedure, healthy);
  TDataSession session;
  TDataDirectory* directory = nullptr;

  TTarget() {
    InstallSharedIndexFile();
    directory = session.OpenDataDirectory("fuzz", folder.Path());
    for (const char* text : {"CREATE TABLE itens (Code INTEGER, Name VARCHAR(20), Ok BOOLEAN, Memo MEMO, "
                             "PRIMARY KEY (Code))",
                             "INSERT INTO itens (Code, Name, Ok, Memo) VALUES (10, 'dez', TRUE, 'memo')"})
      Run(text, {});
  }

  void Run(const char* text, const TStatementParameters& parameters) {
    TQueryStatement statement(*directory);
    statement.PrepareStatement(text);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, parameters, false, plan);
  }

  // Prepared once: each input's parameters run it, as repeated executions of one statement do.
  std::unique_ptr<TQueryStatement> select;
  void Select(const TStatementParameters& parameters) {
    if (!select) {
      select = std::make_unique<TQueryStatement>(*directory);
      select->PrepareStatement("SELECT * FROM itens WHERE Code = ? OR Name = ? OR Ok = ? OR Memo = ?");
    }
    TDataCursor* result = nullptr;
    std::string plan;
    select->ExecuteStatement(result, parameters, false, plan);
  }
};

bool SameBlocks(const TParameterBlock& a, const TParameterBlock& b) {
  if (a.Definitions.size() != b.Definitions.size() || a.RecordBuffer.size() != b.RecordBuffer.size())
    return false;
  for (size_t index = 0; index < a.Definitions.size(); ++index) {
    const TFieldDefinition& x = a.Definitions[index];
    const TFieldDefinition& y = b.Definitions[index];
    if (x.DataType != y.DataType || x.DataSize != y.DataSize || x.Offset != y.Offset ||
        x.FieldName != y.FieldName)
      return false;
    const uint8_t* left = a.RecordBuffer.data() + x.Offset;
    const uint8_t* right = b.RecordBuffer.data() + y.Offset;
    if (x.DataType != dtBlob) {
      if (std::memcmp(left, right, size_t{x.DataSize} + 1) != 0)
        return false;
      continue;
    }
    if (left[0] != right[0] || GetFixed32(left + 1) != GetFixed32(right + 1))
      return false;
    const uint8_t *leftBytes = nullptr, *rightBytes = nullptr;
    std::memcpy(&leftBytes, left + 5, sizeof leftBytes);
    std::memcpy(&rightBytes, right + 5, sizeof rightBytes);
    const uint32_t size = GetFixed32(left + 1);
    if (size > 0 && std::memcmp(leftBytes, rightBytes, size) != 0)
      return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TTarget* target = new TTarget(); // lives for the whole run
  const uint16_t code = size > 0 && (data[0] & 1) ? kProcedure : kExecute;
  const fuzz::TBytes& healthy = code == kExecute ? target->executeBody : target->procedureBody;
  const fuzz::TBytes body = size > 0 ? fuzz::LayOver(healthy, data + 1, size - 1) : healthy;
  try {
    TFrameReader request;
    request.Prepare(Frame(code, body), nullptr);
    if (code == kExecute)
      request.Int32();
    else
      request.String();
    const TParameterBlock in = UnpackParameterBlock(request);
    if (code == kExecute) {
      TStatementParameters values;
      values.Definitions = in.DefinitionPointers();
      values.RecordBuffer = in.RecordBuffer;
      target->Select(values);
      return 0;
    }
    const TParameterBlock out =
        CopyParameterBlock(in.DefinitionPointers(), in.RecordBuffer.data(), in.RecordBuffer.size());
    TFrameBuilder reply;
    reply.Begin(0);
    PackParameterBlock(reply, out);
    reply.End(44300, 0, nullptr);
    TFrameReader received;
    received.Prepare(std::vector<uint8_t>(reply.Data(), reply.Data() + reply.Size()), nullptr);
    if (!SameBlocks(in, UnpackParameterBlock(received)))
      std::abort(); // the client must read back exactly what the server sent
  } catch (const EQORVANEngineError&) {
  }
  return 0;
}
