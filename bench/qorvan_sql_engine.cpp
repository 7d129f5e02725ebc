/*
 * Turns benchmark parameters into a record-shaped buffer for the engine, executes prepared
 * statements and feeds the rows they return to a checksum. Prepare lays out one slot per parameter
 * and hands back an index; Execute takes that index, refills the slots in place and walks the
 * result cursor. Session, directory and statements live in one state object, where Begin also
 * leaves the durability that Commit reads. The engine is reached through DataEngine(), so cache
 * limits are set before it is initialized, and only an object that initialized it resets it.
 */
#include "bench/qorvan_sql_engine.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_client.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace qorvan::bench {
namespace {

// One prepared statement with its fixed parameter layout: each slot is the null flag and then the
// value (a text slot its longest value and the zero after it).
struct TPrepared {
  std::unique_ptr<TQueryStatement> Statement;
  std::vector<TParamSpec> Specs;
  // Parameters holds pointers to these elements, so the vector must not grow or be reassigned once
  // Prepare has filled it.
  std::vector<TFieldDefinition> Definitions;
  // Sized once by Prepare; each Execute overwrites the slots here and leaves Parameters as it was.
  std::vector<uint8_t> Buffer;
  TStatementParameters Parameters;
  std::vector<uint8_t> Record;
  std::vector<uint8_t> Value;
};

// Bytes of the value alone; the null flag in front is added where Prepare computes offsets. The
// sizes must match what Execute writes for each type, such as 2 for the 16-bit Boolean.
uint16_t SlotSize(const TParamSpec& spec) {
  switch (spec.Type) {
  case TParamType::Integer:
  case TParamType::Date:
    return 4;
  case TParamType::Float:
    return 8;
  case TParamType::Boolean:
    return 2;
  case TParamType::Text:
    return static_cast<uint16_t>(spec.MaxLength + 1);
  }
  return 0;
}

// A new parameter type needs a case here, in SlotSize and in the switch of Execute.
uint8_t DataTypeOf(TParamType type) {
  switch (type) {
  case TParamType::Integer:
    return dtInteger;
  case TParamType::Date:
    return dtDate;
  case TParamType::Float:
    return dtFloat;
  case TParamType::Boolean:
    return dtBoolean;
  case TParamType::Text:
    return dtString;
  }
  return dtUnknown;
}

// Positions count from 1. The caller must have sized `value` for the widest column, because the
// field is decoded into it without a check here.
void ReadField(TDataCursor& cursor, int position, uint8_t type, const uint8_t* record,
               std::vector<uint8_t>& value, TRowChecksum& rows) {
  bool blank = true;
  cursor.GetField(position, record, value.data(), blank);
  if (blank) {
    rows.Null();
    return;
  }
  const uint8_t* v = value.data();
  switch (type) {
  case dtString:
    // The text ends at its first zero, or at the end of the buffer if it has none.
    rows.Text(std::string_view(reinterpret_cast<const char*>(v),
                               strnlen(reinterpret_cast<const char*>(v), value.size())));
    break;
  case dtBoolean:
  case dtSmallInt:
    rows.Integer(GetInt16(v));
    break;
  case dtWord:
    rows.Integer(GetFixed16(v));
    break;
  case dtInteger:
  case dtDate:
    rows.Integer(GetInt32(v));
    break;
  case dtLargeInt:
    rows.Integer(GetInt64(v));
    break;
  case dtFloat:
    rows.Real(GetDouble(v));
    break;
  default:
    // Failing is better than skipping: a column left out would give a checksum that does not cover
    // the whole row.
    throw std::runtime_error("QORVAN: result column of type " + std::to_string(type) +
                             " not read by the benchmark");
  }
}

// Reads column 1 of the row. A null counts as 0, so the caller cannot tell the two apart, and a
// type other than the 64-bit and 16-bit ones is read as 32 bits.
int64_t FirstInteger(TDataCursor& cursor, const uint8_t* record, std::vector<uint8_t>& value) {
  bool blank = true;
  cursor.GetField(1, record, value.data(), blank);
  const uint8_t type = cursor.GetFieldDefinitionByPos(1).DataType;
  if (blank)
    return 0;
  return type == dtLargeInt   ? GetInt64(value.data())
         : type == dtSmallInt ? GetInt16(value.data())
                              : GetInt32(value.data());
}

} // namespace

struct TQorvanSqlEngine::TState {
  TDataSession* Session = nullptr;
  TDataDirectory* Directory = nullptr;
  // A statement's index here is the handle Prepare returns; entries are only appended until the
  // destructor clears them, so handles stay valid.
  std::vector<std::unique_ptr<TPrepared>> Statements;
  bool Durable = true;
  // False for a client session: the engine is another's to reset.
  bool OwnsEngine = true;
};

// Reads the limits as they stand at the call, so it gives the defaults only before a constructor
// has changed them. The cast makes the sum 64-bit.
int64_t TQorvanSqlEngine::DefaultTableCacheBytes() {
  const TDataEngine& engine = DataEngine();
  return static_cast<int64_t>(engine.MaxDataBufferSize) + engine.MaxIndexBufferSize;
}

TQorvanSqlEngine::TQorvanSqlEngine(const std::string& folder, int64_t tableCacheBytes)
    : FState(std::make_unique<TState>()) {
  TDataEngine& engine = DataEngine();
  if (tableCacheBytes > 0) {
    // The engine counts each cached record with 44 bytes of bookkeeping besides its own: the items
    // table's 80-byte records count for twice the bytes of its index pages, and with half the memory
    // for records a large items table would read records from disk while index room stood unused.
    engine.MaxDataBufferSize = static_cast<int32_t>(std::min<int64_t>(tableCacheBytes / 3 * 2, INT32_MAX));
    // The limits are 32-bit, hence the cap: 6 GiB / 3 is 2147483648, one more than INT32_MAX, and
    // is cut to 2147483647.
    engine.MaxIndexBufferSize = static_cast<int32_t>(std::min<int64_t>(tableCacheBytes / 3, INT32_MAX));
    // With the counts at their maximum, the byte limits decide how much is cached.
    engine.MaxDataBufferCount = engine.MaxIndexBufferCount = INT32_MAX;
  }
  InstallSharedIndexFile();
  engine.Initialize("qorvan.lck");
  FState->Session = &engine.StartDataSession();
  FState->Directory = FState->Session->OpenDataDirectory("bench", folder + "/");
}

// Expects an engine that is already initialized; it changes no cache limits and adds only a
// session.
TQorvanSqlEngine::TQorvanSqlEngine(const TClient& client) : FState(std::make_unique<TState>()) {
  FState->OwnsEngine = false;
  TDataSession& session = DataEngine().StartDataSession();
  FState->Session = &session;
  try {
    // Clients whose transactions take turns wait for the database (up to about half a second) rather
    // than fail.
    session.SetLockRetries(255);
    session.SetLockWait(2);
    if (client.Port != 0) {
      session.SetIsRemote(true);
      session.Port = client.Port;
      session.UserName = client.User;
      session.Password = TSecretText(client.Password);
      session.Remote().Connect();
      session.Remote().Login();
      FState->Directory = session.OpenDataDirectory(client.Database, "");
    } else {
      // The host's own session: in an engine that also serves remote clients it opens its folder by
      // path and finds its tables there.
      session.SetInsideEngine(true);
      FState->Directory = session.OpenDataDirectory(client.Database, client.Folder + "/");
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, so the session has to be closed here.
    DataEngine().CloseDataSession(&session);
    throw;
  }
}

TQorvanSqlEngine::~TQorvanSqlEngine() {
  // The statements were built on the directory, so they go before it is closed.
  FState->Statements.clear();
  if (FState->Directory)
    FState->Session->CloseDataDirectory(FState->Directory);
  if (FState->OwnsEngine) {
    DataEngine().Reset();
    return;
  }
  if (FState->Session->IsRemote()) {
    // An exception leaving a destructor would end the program.
    try {
      FState->Session->Remote().Logout();
    } catch (const std::exception&) {
      // The session closes below whatever the server answered.
    }
  }
  DataEngine().CloseDataSession(FState->Session);
}

// For statements run once: nothing is kept for reuse, and any result rows are left unread.
void TQorvanSqlEngine::Run(const std::string& sql) {
  TQueryStatement statement(*FState->Directory);
  statement.PrepareStatement(sql);
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, TStatementParameters{}, false, plan);
}

int TQorvanSqlEngine::Prepare(const std::string& sql, const std::vector<TParamSpec>& params) {
  auto prepared = std::make_unique<TPrepared>();
  prepared->Statement = std::make_unique<TQueryStatement>(*FState->Directory);
  prepared->Statement->PrepareStatement(sql);
  prepared->Specs = params;
  uint16_t offset = 0;
  // Each slot starts after the flag and value of the one before. An Integer and then a Text of at
  // most 20 characters give offsets 0 and 5 (1 + 4), and a buffer of 27 bytes (5 + 1 + 21).
  for (size_t i = 0; i < params.size(); ++i) {
    TFieldDefinition definition;
    definition.FieldNum = static_cast<uint16_t>(i + 1);
    // Appended, not prefixed: gcc 12 takes the copy `"P" + text` makes for one that may overlap.
    definition.FieldName.assign(1, 'P');
    definition.FieldName += std::to_string(i + 1);
    definition.DataType = DataTypeOf(params[i].Type);
    definition.DataSize = SlotSize(params[i]);
    definition.Offset = offset;
    offset = static_cast<uint16_t>(offset + 1 + definition.DataSize);
    prepared->Definitions.push_back(definition);
  }
  prepared->Buffer.assign(offset, 0);
  // The pointers are taken only now because push_back in the loop above may move the elements.
  for (const TFieldDefinition& definition : prepared->Definitions)
    prepared->Parameters.Definitions.push_back(&definition);
  prepared->Parameters.RecordBuffer = prepared->Buffer;
  FState->Statements.push_back(std::move(prepared));
  return static_cast<int>(FState->Statements.size() - 1);
}

// An unknown handle throws from at(). Either output pointer may be null; without result rows
// `lastInteger` keeps the value it had.
int64_t TQorvanSqlEngine::Execute(int statement, const std::vector<TParamValue>& params, TRowChecksum* rows,
                                  int64_t* lastInteger) {
  TPrepared& prepared = *FState->Statements.at(static_cast<size_t>(statement));
  if (params.size() != prepared.Specs.size())
    throw std::logic_error("QORVAN: wrong parameter count");
  for (size_t i = 0; i < params.size(); ++i) {
    const TFieldDefinition& definition = prepared.Definitions[i];
    uint8_t* slot = prepared.Buffer.data() + definition.Offset;
    // The flag is set for every parameter, so a null cannot be passed.
    slot[0] = 1;
    uint8_t* value = slot + 1;
    switch (prepared.Specs[i].Type) {
    case TParamType::Integer:
    case TParamType::Date:
      PutInt32(value, static_cast<int32_t>(params[i].Number));
      break;
    case TParamType::Float:
      PutDouble(value, params[i].Real);
      break;
    case TParamType::Boolean:
      PutInt16(value, params[i].Number != 0 ? 1 : 0);
      break;
    case TParamType::Text: {
      const std::string& text = params[i].Text;
      // Equality is refused too, to keep room for the final zero: a 21-byte slot takes 20
      // characters.
      if (text.size() >= definition.DataSize)
        throw std::logic_error("QORVAN: text parameter longer than its slot");
      // Clears what a longer text from an earlier execution left behind.
      std::memset(value, 0, definition.DataSize);
      std::memcpy(value, text.data(), text.size());
      break;
    }
    }
  }
  TDataCursor* result = nullptr;
  std::string plan;
  prepared.Statement->ExecuteStatement(result, prepared.Parameters, false, plan);
  if (result != nullptr && (rows != nullptr || lastInteger != nullptr)) {
    const int count = result->FieldCount();
    // Positions 1 to 255 index `types`, whose entry 0 stays unused.
    if (count > 255)
      throw std::runtime_error("QORVAN: more result columns than the benchmark reads");
    prepared.Record.assign(result->RecordSize(), 0);
    uint8_t types[256] = {};
    size_t widest = 8;
    for (int i = 1; i <= count; ++i) {
      const TFieldDefinition& definition = result->GetFieldDefinitionByPos(i);
      types[i] = definition.DataType;
      widest = std::max<size_t>(widest, definition.DataSize + 1u);
    }
    // One buffer serves every column: with a widest DataSize of 21 it gets 22 + 64 = 86 bytes.
    prepared.Value.assign(widest + 64, 0);
    result->SetToBegin();
    while (result->GetNextRecord(prepared.Record.data()) == 0) {
      if (rows != nullptr) {
        for (int i = 1; i <= count; ++i)
          ReadField(*result, i, types[i], prepared.Record.data(), prepared.Value, *rows);
        rows->EndRow();
      }
      // Each row overwrites the last, so the caller ends up with the first column of the final
      // row.
      if (lastInteger != nullptr)
        *lastInteger = FirstInteger(*result, prepared.Record.data(), prepared.Value);
    }
  }
  return prepared.Statement->RowsAffected();
}

// Durability takes effect only at the commit, so it is remembered until then; Begin(false) leads
// to a commit without a forced flush.
void TQorvanSqlEngine::Begin(bool durable) {
  FState->Durable = durable;
  FState->Directory->StartTransaction();
}

void TQorvanSqlEngine::Commit() {
  FState->Directory->CommitTransaction(/*forceFlush=*/FState->Durable, /*releaseLocks=*/true);
}

void TQorvanSqlEngine::Rollback() {
  FState->Directory->RollbackTransaction();
}

} // namespace qorvan::bench
