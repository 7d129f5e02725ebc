// Parameters taking their value from fields, string lists, datasets and self-writing objects, giving it
// to fields, parameters and datasets, and carrying it through streams and files.

#include "engine/components/query_params.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "platform/data/field.h"
#include "platform/data/params.h"
#include "platform/data/streams.h"
#include "platform/data/string_list.h"
#include "tests/engine/components/session_kinds_fixture.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qorvan::test {
namespace query_param_streams_test {

using namespace platform;

// An object that writes a fixed run of bytes of every value (a picture, say).
class TBytesObject : public IStreamPersist {
public:
  explicit TBytesObject(std::string bytes) : Bytes(std::move(bytes)) {}
  void LoadFromStream(TStream& stream) override { Bytes = stream.ReadAll(); }
  void SaveToStream(TStream& stream) override { stream.WriteAll(Bytes); }
  std::string Bytes;
};

std::string AllByteValues() {
  std::string bytes;
  for (int i = 0; i < 256; ++i)
    bytes += static_cast<char>(i);
  return bytes;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

uint16_t RaisedCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQORVANEngineError& error) {
    return error.ErrorCode();
  }
  return 0;
}

class QueryParamStreams : public SessionKindsTest {
protected:
  void SetUp() override {
    SessionKindsTest::SetUp();
    CreateEstoque();
    auto table = MakeTable();
    table->Open();
    Insert(*table, "A1", 5, "Caf\xC3\xA9");
    Insert(*table, "B2", 7);
    Insert(*table, "C3", 9);
  }

  // The visible records of a dataset in the table stream format.
  template <typename DataSet> static std::string StreamOf(DataSet& data) {
    TMemoryStream stream;
    data.SaveToStream(stream);
    return stream.Data();
  }
};

QORVAN_ON_BOTH_SESSION_KINDS(QueryParamStreams);

TEST_P(QueryParamStreams, AssignTakesTypeAndBytesFromEachKindOfSource) {
  auto table = MakeTable();
  table->Open();
  table->First();
  auto query = MakeQuery("SELECT Codigo, Qtde FROM estoque WHERE Qtde > 5");
  query->Open();
  TStringList lines;
  lines.Add("linha 1");
  lines.Add("a\xC3\xA7\xC3\xA3o");
  TBytesObject picture(AllByteValues());

  struct Case {
    const char* Source;
    std::function<void(TQORVANParam&)> Assign;
    TFieldType Type;
    std::string Value; // as the parameter gives it (UTF-8 texts, raw bytes)
    std::string Name;
  };
  const Case cases[] = {
      {"field", [&](TQORVANParam& p) { p.Assign(table->FieldByName("Nome")); }, ftString, "Caf\xC3\xA9",
       "Nome"},
      {"string list", [&](TQORVANParam& p) { p.Assign(lines); }, ftMemo, "linha 1\r\na\xC3\xA7\xC3\xA3o\r\n",
       "p"},
      {"table", [&](TQORVANParam& p) { p.Assign(*table); }, ftBlob, StreamOf(*table), "p"},
      {"query", [&](TQORVANParam& p) { p.Assign(*query); }, ftBlob, StreamOf(*query), "p"},
      {"self-writing object", [&](TQORVANParam& p) { p.Assign(picture); }, ftGraphic, AllByteValues(), "p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Source);
    TQORVANParams params;
    TQORVANParam& param = params.CreateParam(ftInteger, "p");
    param.SetAsInteger(1);
    c.Assign(param);
    EXPECT_EQ(param.DataType(), c.Type);
    EXPECT_FALSE(param.IsNull());
    EXPECT_TRUE(param.Bound());
    EXPECT_EQ(param.Value().AsString(), c.Value);
    EXPECT_EQ(param.Name(), c.Name);
  }
  // The datasets' streams really hold their rows: the table's three, the query's two.
  EXPECT_GT(StreamOf(*table).size(), StreamOf(*query).size());
}

TEST_P(QueryParamStreams, AssignToGivesTheValueToFieldsParametersAndDatasets) {
  // A table's records travel through a parameter into an empty copy of the table.
  auto source = MakeTable();
  source->Open();
  TQORVANParams params;
  TQORVANParam& rows = params.CreateParam(ftUnknown, "rows");
  rows.Assign(*source);
  source->Close();
  source->CopyTable("", "copia", false);
  auto copy = MakeTable("copia");
  copy->Open();
  ASSERT_EQ(copy->RecordCount(), 0);
  rows.AssignTo(*copy);
  EXPECT_EQ(Codes(*copy), (std::vector<std::string>{"A1", "B2", "C3"}));

  // Into a query's result: the rows are added to it.
  auto query = MakeQuery("SELECT Codigo, Qtde FROM estoque WHERE Qtde > 100");
  query->Open();
  ASSERT_EQ(query->RecordCount(), 0);
  auto narrow = MakeQuery("SELECT Codigo, Qtde FROM estoque WHERE Qtde = 7");
  narrow->Open();
  rows.Assign(*narrow);
  rows.AssignTo(*query);
  EXPECT_EQ(Walk(*query), (Rows{{"B2", 7}}));

  // Into a field, a value and a null.
  copy->First();
  copy->Edit();
  TQORVANParam& name = params.CreateParam(ftString, "name");
  name.SetAsString("Jo\xC3\xA3o");
  name.AssignTo(copy->FieldByName("Nome"));
  TQORVANParam& none = params.CreateParam(ftInteger, "none");
  none.AssignTo(copy->FieldByName("Qtde"));
  copy->Post();
  copy->Refresh();
  copy->First();
  EXPECT_EQ(copy->FieldByName("Nome").AsString(), "Jo\xC3\xA3o");
  EXPECT_TRUE(copy->FieldByName("Qtde").IsNull());

  // Into the platform's parameter: type, value, bound and name.
  TParams platformParams;
  TParam& target = platformParams.CreateParam(ftInteger, "x");
  name.AssignTo(target);
  EXPECT_EQ(target.DataType, ftString);
  EXPECT_EQ(target.Value().AsString(), "Jo\xC3\xA3o");
  EXPECT_TRUE(target.Bound);
  EXPECT_EQ(target.Name, "name");
}

TEST_P(QueryParamStreams, FilesAndStreamsCarryTextAndBinaryValuesWhole) {
  std::string mebibyte(size_t{1} << 20, '\0');
  for (size_t i = 0; i < mebibyte.size(); ++i)
    mebibyte[i] = static_cast<char>((i * 7919) >> 3);
  struct Case {
    const char* Name;
    TFieldType Type;
    std::string Value;  // as the parameter holds it
    std::string OnDisk; // the 8-bit bytes of the file
  };
  const Case cases[] = {
      {"empty", ftBlob, "", ""},
      {"1 MiB", ftBlob, mebibyte, mebibyte},
      {"bytes above 127", ftGraphic, AllByteValues(), AllByteValues()},
      {"memo text", ftMemo, "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xE9 \x80"},
  };
  const std::string path = dir.File("valor.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TQORVANParams params;
    TQORVANParam& source = params.CreateParam(c.Type, "v");
    source.SetValue(TVariant(c.Value));
    source.SaveToFile(path);
    EXPECT_EQ(FileBytes(path), c.OnDisk);
    TQORVANParam& loaded = params.CreateParam(ftUnknown, "w");
    loaded.LoadFromFile(path, c.Type);
    EXPECT_EQ(loaded.DataType(), c.Type);
    EXPECT_EQ(loaded.Value().AsString(), c.Value);

    // A stream is replaced from position 0, whatever it held, and read whole from position 0.
    TMemoryStream stream(std::string(3000, 'x'));
    stream.SetPosition(100);
    source.SaveToStream(stream);
    EXPECT_EQ(stream.Data(), c.OnDisk);
    TQORVANParam& streamed = params.CreateParam(ftUnknown, "s");
    streamed.LoadFromStream(stream, c.Type);
    EXPECT_EQ(streamed.Value().AsString(), c.Value);
  }
  // A file made longer before is cut to the new value.
  TQORVANParams params;
  TQORVANParam& shorter = params.CreateParam(ftBlob, "v");
  shorter.SetAsBlob("ab");
  shorter.SaveToFile(path);
  EXPECT_EQ(FileBytes(path), "ab");
}

TEST_P(QueryParamStreams, AFileHeldByAnotherWriterIsRefused) {
  const std::string path = dir.File("aberto.bin");
  TQORVANParams params;
  TQORVANParam& param = params.CreateParam(ftBlob, "v");
  param.SetAsBlob("antes");
  param.SaveToFile(path);
  {
    // Another process has the file open for writing.
    ChildProcess writer;
    const std::string handle = writer.Call("os_open " + path + " 0 0");
    ASSERT_EQ(handle.rfind("ok ", 0), 0u) << handle;
    EXPECT_EQ(RaisedCode([&] { param.LoadFromFile(path); }), QORVAN_OSEACCES);
    EXPECT_EQ(RaisedCode([&] { param.SaveToFile(path); }), QORVAN_OSEACCES);
    EXPECT_EQ(param.Value().AsString(), "antes");
    EXPECT_EQ(writer.Call("os_close " + handle.substr(3)), "ok 0");
  }
  EXPECT_EQ(FileBytes(path), "antes");
  EXPECT_EQ(RaisedCode([&] { param.LoadFromFile(dir.File("nenhum.bin")); }), QORVAN_OSENOENT);
  param.LoadFromFile(path, ftMemo);
  EXPECT_EQ(param.AsString(), "antes");
}

TEST(QueryParamNames, DisplayNameIsTheNameElseThePosition) {
  TQORVANParams params;
  params.CreateParam(ftInteger, "Codigo");
  params.Add();
  EXPECT_EQ(params.Own(0).GetDisplayName(), "Codigo");
  EXPECT_EQ(params.Own(1).GetDisplayName(), "Item2");
}

} // namespace query_param_streams_test
} // namespace qorvan::test
