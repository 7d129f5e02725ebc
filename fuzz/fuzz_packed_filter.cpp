// Arbitrary bytes as the packed filter tree of an expression-filter request, read as the server reads
// it for one of a session's cursors, then added as a filter, activated (which evaluates it on every
// record through the index ranges or the scan it allows), walked and dropped. The first input byte
// picks the peer's version (bit 0: a 4.05 peer with the old numbering of token kinds); the rest is laid
// over a healthy packed tree of many token kinds. Only the engine's own errors may come out.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/expr/packed_exp_tokens.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/received_filter_tree.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "fuzz/fuzz_support.h"

#include <cstring>
#include <memory>

using namespace qorvan;

namespace {

using Ptr = std::unique_ptr<TExpToken>;

Ptr Token(TExpTokenType type, TExpOperator op, const char* literal, uint8_t dataType, int32_t size) {
  auto token = std::make_unique<TExpToken>();
  token->TokenType = type;
  token->TokenOperator = op;
  token->TokenLiteral = literal;
  token->DataType = dataType;
  token->SetDataSize(size);
  return token;
}
Ptr Column(const char* name, uint16_t number, uint8_t dataType, int32_t size) {
  Ptr token = Token(etFIELD, eoFIELD, name, dataType, size);
  token->FieldName = name;
  token->FieldNumber = number;
  return token;
}
Ptr Int(int32_t value) {
  Ptr token = Token(etCONST, eoCONST, "1", dtInteger, 4);
  PutInt32(token->Value(), value);
  return token;
}
Ptr Text(const char* text) {
  Ptr token = Token(etCONST, eoCONST, text, dtString, static_cast<int32_t>(std::strlen(text)) + 1);
  std::memcpy(token->Value(), text, std::strlen(text) + 1);
  return token;
}
Ptr Pair(TExpTokenType type, TExpOperator op, Ptr left, Ptr right) {
  Ptr token = Token(type, op, "op", dtBoolean, 2);
  token->SetLeftExpToken(std::move(left));
  token->SetRightExpToken(std::move(right));
  return token;
}

// (Code BETWEEN 1 AND 9 OR UPPER(Name) LIKE 'N%') AND NOT Name = 'N7' AND Code * 2 IN (4, 6) OR Ok = TRUE
fuzz::TBytes HealthyTree() {
  Ptr between = Token(etEXTBINARY, eoBETWEEN, "BETWEEN", dtBoolean, 2);
  between->AddArgumentExpToken(Column("Code", 1, dtInteger, 4));
  between->AddArgumentExpToken(Int(1));
  between->AddArgumentExpToken(Int(9));
  Ptr upper = Token(etFUNC, eoUPPER, "UPPER", dtString, 13);
  upper->AddArgumentExpToken(Column("Name", 2, dtString, 13));
  Ptr like = Token(etEXTBINARY, eoLIKE, "LIKE", dtBoolean, 2);
  like->AddArgumentExpToken(std::move(upper));
  like->AddArgumentExpToken(Text("N%"));
  Ptr notName = Token(etUNARY, eoNOT, "NOT", dtBoolean, 2);
  notName->SetLeftExpToken(Pair(etCOMPARE, eoEQ, Column("Name", 2, dtString, 13), Text("N7")));
  Ptr in = Token(etEXTBINARY, eoIN, "IN", dtBoolean, 2);
  in->AddArgumentExpToken(Pair(etBINARY, eoMUL, Column("Code", 1, dtInteger, 4), Int(2)));
  in->AddArgumentExpToken(Int(4));
  in->AddArgumentExpToken(Int(6));
  Ptr yes = Token(etCONST, eoCONST, "TRUE", dtBoolean, 2);
  yes->Value()[0] = 1;
  Ptr tree = Pair(etBINARY, eoOR,
                  Pair(etBINARY, eoAND,
                       Pair(etBINARY, eoAND, Pair(etBINARY, eoOR, std::move(between), std::move(like)),
                            std::move(notName)),
                       std::move(in)),
                  Pair(etBINARY, eoEQ, Column("Ok", 3, dtBoolean, 2), std::move(yes)));
  return PackExpTokens(tree.get());
}

struct TTarget {
  fuzz::TFuzzFolder folder;
  fuzz::TBytes healthy = HealthyTree();
  TDataSession session;
  TDataDirectory* directory = nullptr;
  std::unique_ptr<TDataCursor> cursor;

  TTarget() {
    InstallSharedIndexFile();
    directory = session.OpenDataDirectory("fuzz", folder.Path());
    for (const char* text : {"CREATE TABLE itens (Code INTEGER, Name VARCHAR(12), Ok BOOLEAN, Price FLOAT, "
                             "PRIMARY KEY (Code))",
                             "CREATE INDEX PorNome ON itens (Name)",
                             "INSERT INTO itens (Code, Name, Ok, Price) VALUES (1, 'N1', TRUE, 1.5)",
                             "INSERT INTO itens (Code, Name, Ok, Price) VALUES (2, 'n2', FALSE, 2.5)",
                             "INSERT INTO itens (Code) VALUES (3)",
                             "INSERT INTO itens (Code, Name, Ok, Price) VALUES (7, 'N7', TRUE, -3)"}) {
      TQueryStatement statement(*directory);
      statement.PrepareStatement(text);
      TDataCursor* result = nullptr;
      std::string plan;
      statement.ExecuteStatement(result, {}, false, plan);
    }
    cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName("itens");
    cursor->OpenCursor();
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TTarget* target = new TTarget(); // lives for the whole run
  const int64_t version = size > 0 && (data[0] & 1) ? 40500 : 44300;
  const fuzz::TBytes packed = size > 0 ? fuzz::LayOver(target->healthy, data + 1, size - 1) : target->healthy;
  TDataCursor& cursor = *target->cursor;
  int32_t handle = 0;
  try {
    std::unique_ptr<TExpToken> tree = ReadReceivedFilterTree(packed, version, cursor);
    handle = cursor.AddFilter(nullptr, std::move(tree), {.UseExisting = false, .CalculateCosts = true});
    cursor.ActivateFilter(handle);
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    for (int i = 0; i < 10 && cursor.GetNextRecord(record.data()) == 0; ++i) {
    }
  } catch (const EQORVANEngineError&) {
  }
  if (handle != 0)
    cursor.DropFilter(handle);
  return 0;
}
