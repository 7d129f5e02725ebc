// Table streams through cursors on real files: the bytes a save writes, loads in modes 0 and 1 into
// copies of the table, conversions and defaults, and every refusal of a damaged stream.

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/md5.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/table_stream.h"
#include "tests/engine/tables/record_cursor_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qorvan {
namespace table_stream_test {

using test::kCodigo;
using test::kID;
using test::kNome;
using test::kObs;
using test::kQtde;

using TBytes = std::vector<uint8_t>;

// Builds streams by hand, item by item.
struct TStreamBuilder {
  TBytes bytes;
  TStreamBuilder& Raw(const TBytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  TStreamBuilder& Byte(uint8_t value) { return Raw({value}); }
  // The low byte goes first, so Word(300) adds the bytes 2C 01.
  TStreamBuilder& Word(uint16_t value) { return Raw({uint8_t(value), uint8_t(value >> 8)}); }
  TStreamBuilder& Long(int32_t value) {
    TBytes b(4);
    PutInt32(b.data(), value);
    return Raw(b);
  }
  // Adds the characters alone, with neither a length nor an ending zero; a caller whose format
  // needs a length writes it first, as Field does with the length of the name.
  TStreamBuilder& Text(const std::string& text) { return Raw(TBytes(text.begin(), text.end())); }
  // A fixed-size value: the text and zeros up to `size`.
  TStreamBuilder& Fixed(const std::string& text, size_t size) {
    // The text has to fit into `size`, since the copy below takes its length from the text alone.
    // Fixed("ab", 4) gives 61 62 00 00.
    TBytes b(size, 0);
    std::copy(text.begin(), text.end(), b.begin());
    return Raw(b);
  }
  // Writes 26 bytes: the 16-byte digest of the engine's signature, 8 bytes of version and 2 of
  // field count. The digest is fetched at the time of the call, so a stream built here matches the
  // signature then set. `fieldCount` isn't tied to the Field calls that follow, which lets a test
  // announce a wrong number.
  TStreamBuilder& Header(uint16_t fieldCount, int64_t version = table_stream::kEngineVersion) {
    const TMD5Digest& signature = DataEngine().SignatureDigest();
    Raw(TBytes(signature.data(), signature.data() + kMD5DigestSize));
    TBytes v(8);
    PutInt64(v.data(), version);
    return Raw(v).Word(fieldCount);
  }
  // A description takes five bytes and the name: type, two bytes of size, a zero byte and the
  // length of the name. That length has a single byte, so a name may have at most 255 characters.
  TStreamBuilder& Field(uint8_t type, uint16_t size, const std::string& name) {
    return Byte(type).Word(size).Byte(0).Byte(static_cast<uint8_t>(name.size())).Text(name);
  }
};

// Saves the estoque table of the base fixture and loads the stream into "copia", an empty table of
// the same structure, so that the two can be compared row by row through Rows.
class TableStream : public test::RecordCursorTest {
protected:
  void SetUp() override {
    RecordCursorTest::SetUp();
    privateDir = std::make_unique<test::TempDir>();
    session.SetPrivateDirectory(privateDir->Path().string());
  }

  // Five records with memos (the third without one), the second and fourth then deleted, so the record
  // numbers and IDs of the rest have gaps.
  void Fill() {
    auto cursor = Open(true);
    for (int n = 1; n <= 5; ++n) {
      // A new buffer for each record, so no value or memo reference of the record before can slip
      // into the next one.
      std::vector<uint8_t> record(cursor->RecordSize());
      cursor->InitRecord(record.data());
      PutText(*cursor, record.data(), kCodigo, "C" + std::to_string(n));
      PutInt(*cursor, record.data(), kQtde, n * 10);
      PutText(*cursor, record.data(), kNome, "nome \"" + std::to_string(n) + "\"");
      // The memos get 200, 400, 800 and 1,000 characters, each filled with a letter of its own
      // ('b' for record 1, 'f' for record 5), so a memo that ends up in the wrong record shows.
      // Record 3 keeps the null memo that InitRecord left.
      if (n != 3)
        PutMemo(*cursor, record.data(), std::string(200 * n, static_cast<char>('a' + n)));
      cursor->AppendRecord(record.data());
      // PutMemo leaves its BLOB open on this buffer. It is needed until the append has stored the
      // record, and has to be released before the buffer goes away at the end of the loop body.
      cursor->FreeAllBlobs(true);
    }
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->SetToBegin();
    // A result other than 0 ends the scan. The rows left are C1, C3 and C5 with the quantities 10,
    // 30 and 50, numbers the tests below count on.
    while (cursor->GetNextRecord(record.data()) == 0) {
      const std::string code = Text(*cursor, record.data(), kCodigo);
      if (code == "C2" || code == "C4")
        cursor->DeleteRecord(record.data());
    }
  }

  // Opens the memo for writing and puts the whole text at offset 0. The BLOB isn't closed here:
  // the caller first appends the record and then frees it.
  static void PutMemo(TDataCursor& cursor, uint8_t* record, const std::string& memo) {
    int32_t size = 0;
    cursor.OpenBlob(kObs, record, kBlobReadWriteMode, size);
    cursor.PutBlob(kObs, record, 0, reinterpret_cast<const uint8_t*>(memo.data()),
                   static_cast<int32_t>(memo.size()), false);
  }

  struct TRow {
    int32_t number, id, qtde;
    std::string nome, memo;
    TMD5Digest hash;
    bool memoNull;
    bool operator==(const TRow& o) const {
      return number == o.number && id == o.id && qtde == o.qtde && nome == o.nome && memo == o.memo &&
             memoNull == o.memoNull && SameMD5Digest(hash, o.hash);
    }
  };

  // code -> row of every visible record of `table`.
  std::map<std::string, TRow> Rows(const std::string& table) {
    auto cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName(table);
    cursor->OpenCursor();
    std::map<std::string, TRow> rows;
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0) {
      TRow row{cursor->PhysicalRecordNumber(),
               GetRecordID(record.data()),
               Int(*cursor, record.data(), kQtde),
               Text(*cursor, record.data(), kNome),
               "",
               GetRecordHash(record.data()),
               true};
      bool blank = true;
      uint8_t reference[4];
      // Just the null flag is of use here. A null memo and an empty one would both give an empty
      // string in the row, and memoNull keeps them apart.
      cursor->GetField(kObs, record.data(), reference, blank);
      row.memoNull = blank;
      if (!blank) {
        int32_t size = 0;
        cursor->OpenBlob(kObs, record.data(), kBlobReadMode, size);
        row.memo.resize(static_cast<size_t>(size));
        int32_t actual = 0;
        cursor->GetBlob(kObs, record.data(), 0, reinterpret_cast<uint8_t*>(row.memo.data()), size, actual,
                        false);
        // Closed before the next GetNextRecord fills the same buffer with another record.
        cursor->FreeBlob(kObs, record.data(), false, false);
      }
      rows[Text(*cursor, record.data(), kCodigo)] = row;
    }
    return rows;
  }

  // Saves through a cursor with no index or range chosen here. A test that wants part of the table
  // calls SaveToStream on its own cursor instead.
  TBytes Save(uint8_t mode) {
    auto cursor = Open();
    TBytes stream;
    cursor->SaveToStream(stream, mode, false);
    return stream;
  }

  // An empty copy "copia" of estoque with its indexes.
  void MakeEmptyCopy() {
    auto source = Open();
    source->CopyTable("", "copia", {.CopyData = false});
  }

  std::unique_ptr<TDataCursor> OpenCopy() {
    auto cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName("copia");
    cursor->OpenCursor();
    return cursor;
  }

  std::unique_ptr<test::TempDir> privateDir;
};

TEST_F(TableStream, SmallStreamHasTheExactBytesOfEachMode) {
  {
    auto cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName("mini");
    // The table is created and filled by an exclusive cursor in a block of its own; that cursor is
    // closed and gone before the one that saves opens the table.
    cursor->SetExclusive(true);
    TNewTableOptions options;
    std::vector<TFieldDefinition> fields{test::TableField(1, "N", dtInteger),
                                         test::TableField(2, "T", dtString, 3),
                                         test::TableField(3, "M", dtBlob, 0, stMemo)};
    TIndexDefinitions indexes{};
    cursor->CreateTable(options, fields, 0, indexes, true);
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->InitRecord(record.data());
    uint8_t seven[4];
    PutInt32(seven, 7);
    cursor->PutField(1, record.data(), seven);
    cursor->PutField(2, record.data(), reinterpret_cast<const uint8_t*>("ab"));
    int32_t size = 0;
    cursor->OpenBlob(3, record.data(), kBlobReadWriteMode, size);
    cursor->PutBlob(3, record.data(), 0, reinterpret_cast<const uint8_t*>("xyz"), 3, false);
    cursor->AppendRecord(record.data());
    cursor->FreeAllBlobs(true);
    // Resets the buffer that held the first record. Only N is set afterwards, so T and M of the
    // second record are null.
    cursor->InitRecord(record.data());
    uint8_t minusOne[4];
    PutInt32(minusOne, -1);
    cursor->PutField(1, record.data(), minusOne);
    cursor->AppendRecord(record.data());
    cursor->CloseCursor(false);
  }
  auto cursor = std::make_unique<TDataCursor>(*directory);
  cursor->SetTableName("mini");
  cursor->OpenCursor();

  TStreamBuilder plain;
  // The sizes are those of the stored values: T was declared with 3 characters and is described
  // with 4 bytes, the memo with 8.
  plain.Header(3).Field(dtInteger, 4, "N").Field(dtString, 4, "T").Field(dtBlob, 8, "M");
  // Kept before any record is added, because the streams expected for modes 1 and 2 start with the
  // same header.
  const TBytes header = plain.bytes;
  // A 1 comes before each value that isn't null. A text fills its whole fixed size, while a memo
  // has a 4-byte length and then its bytes, so this record takes 5 + 5 + 8 = 18 bytes.
  plain.Byte(1).Long(7).Byte(1).Fixed("ab", 4).Byte(1).Long(3).Text("xyz");
  // A null is a single 0 byte with no value behind it, which makes this record 5 + 1 + 1 = 7 bytes
  // long.
  plain.Byte(1).Long(-1).Byte(0).Byte(0);
  TBytes stream;
  cursor->SaveToStream(stream, table_stream::kModePlain, false);
  EXPECT_EQ(stream, plain.bytes);
  // The version follows the 16 bytes of the signature, low byte first: 0xAD0C is 44,300. The bytes
  // are written out because the expected header takes the engine's own constant and would follow a
  // change of it unnoticed.
  EXPECT_EQ(TBytes(stream.begin() + 16, stream.begin() + 24), (TBytes{0x0C, 0xAD, 0, 0, 0, 0, 0, 0}))
      << "version 4.43 as 44,300";

  // Mode 1: each record behind its number, ID, hash and status.
  std::vector<uint8_t> record(cursor->RecordSize());
  std::vector<TMD5Digest> hashes;
  cursor->SetToBegin();
  // The hashes can't be written down beforehand, so they are read from the stored records and then
  // expected in the stream.
  while (cursor->GetNextRecord(record.data()) == 0)
    hashes.push_back(GetRecordHash(record.data()));
  ASSERT_EQ(hashes.size(), 2u);
  TStreamBuilder prefixed;
  // The prefix has 4 + 4 + 16 + 1 = 25 bytes, and the values behind it have the same form as in
  // mode 0.
  prefixed.Raw(header).Long(1).Long(1).Raw(TBytes(hashes[0].data(), hashes[0].data() + 16)).Byte(0);
  prefixed.Byte(1).Long(7).Byte(1).Fixed("ab", 4).Byte(1).Long(3).Text("xyz");
  prefixed.Long(2).Long(2).Raw(TBytes(hashes[1].data(), hashes[1].data() + 16)).Byte(0);
  prefixed.Byte(1).Long(-1).Byte(0).Byte(0);
  // `stream` still holds the bytes of the first save. The comparison below also shows that a save
  // replaces the contents instead of adding to them.
  cursor->SaveToStream(stream, table_stream::kModePrefixed, false);
  EXPECT_EQ(stream, prefixed.bytes);

  // Mode 2 of an ordinary table: no record has a status other than 0.
  cursor->SaveToStream(stream, table_stream::kModeChanges, false);
  EXPECT_EQ(stream, header);
}

TEST_F(TableStream, ModeZeroRoundTripGivesTheValuesWithNewRecordIDs) {
  Fill();
  const TBytes stream = Save(table_stream::kModePlain);
  MakeEmptyCopy();
  auto copy = OpenCopy();
  std::vector<uint16_t> percents;
  session.SetProgress(2);
  copy->SetProgressCallback(nullptr, [&](TClientData*, uint16_t percent) { percents.push_back(percent); });
  copy->LoadFromStream(stream.data(), static_cast<int64_t>(stream.size()), table_stream::kModePlain, true);
  EXPECT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  const auto source = Rows("estoque");
  const auto loaded = Rows("copia");
  ASSERT_EQ(loaded.size(), 3u);
  std::vector<int32_t> ids;
  // The map runs in the order of the codes, C1, C3, C5, so the IDs are collected in that order and
  // can be compared with a fixed list.
  for (const auto& [code, row] : source) {
    const TRow& other = loaded.at(code);
    EXPECT_EQ(other.qtde, row.qtde);
    EXPECT_EQ(other.nome, row.nome);
    // These memos are much longer than the one in the exact-bytes test: 200 characters in C1 and
    // 1,000 in C5, with the null one of C3 between them.
    EXPECT_EQ(other.memo, row.memo) << code;
    EXPECT_EQ(other.memoNull, row.memoNull) << code;
    ids.push_back(other.id);
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3})) << "new record IDs, where the source had 1, 3 and 5";
  // The rows were compared without choosing an index, so the indexes filled during the load need a
  // check of their own.
  VerifyIndexes(*copy);
}

TEST_F(TableStream, ModeOneKeepsRecordIDsHashesAndNumbersAndFollowsTheRange) {
  Fill();
  auto source = Open();
  source->SetIndexName("PorQtde");
  std::vector<uint8_t> low(source->RecordSize()), high(source->RecordSize());
  // The bounds 20 and 60 are values that no record has. Of the quantities 10, 30 and 50 they let
  // 30 and 50 through, so C1 stays out.
  PutInt(*source, low.data(), kQtde, 20);
  PutInt(*source, high.data(), kQtde, 60);
  source->SetRange(false, low.data(), 1, high.data(), 1);
  TBytes stream;
  source->SaveToStream(stream, table_stream::kModePrefixed, false);
  MakeEmptyCopy();
  auto copy = OpenCopy();
  copy->LoadFromStream(stream.data(), static_cast<int64_t>(stream.size()), table_stream::kModePrefixed,
                       false);
  auto expected = Rows("estoque");
  // C1 lies below the range and has to be missing from the copy; what is left is what the load
  // should have stored.
  expected.erase("C1");
  auto loaded = Rows("copia");
  ASSERT_EQ(loaded.size(), 2u) << "only the range: C3 and C5";
  for (auto& [code, row] : loaded) {
    const TRow& original = expected.at(code);
    EXPECT_EQ(row.id, original.id) << code;
    EXPECT_TRUE(SameMD5Digest(row.hash, original.hash)) << code;
    EXPECT_EQ(row.memo, original.memo) << code;
  }
  // The stored record-number field carries the source's numbers (3 and 5).
  TDataTable& table = *copy->DataTable();
  std::vector<int32_t> numbers;
  // Goes through the physical records of the data file instead of the cursor, because
  // PhysicalRecordNumber gives the place in the copy and not the number stored inside the record.
  // Numbering starts at 1.
  for (int32_t n = 1; n <= copy->PhysicalRecordsUsed(); ++n) {
    TBuffer* buffer = nullptr;
    table.DataFile().GetBuffer(nullptr, 0, n, false, 0, buffer);
    numbers.push_back(GetRecordNo(buffer->Buffer()));
    // Each buffer goes back to the data file before the next is fetched; the number has been read
    // from it by then.
    table.DataFile().PutBuffer(buffer);
  }
  // The test asks which numbers were stored, not in which physical place, so the order is taken
  // out of the comparison.
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(source->IndexName(), "PorQtde");
  EXPECT_EQ(Codes(*source), (std::vector<std::string>{"C3", "C5"})) << "the source keeps its range";
}

TEST_F(TableStream, FewerFieldsKeepDefaultsAndValuesAreConverted) {
  // Codigo sent as a 20-character text, Qtde as a 16-bit integer: both converted; Nome missing.
  TStreamBuilder stream;
  // The names differ in case from the table's own, and the load still has to find both fields. A
  // text of 20 characters is sent with size 21, one byte more for the ending zero.
  stream.Header(2).Field(dtString, 21, "CODIGO").Field(dtSmallInt, 2, "qtde");
  stream.Byte(1).Fixed("ABCDEFGHIJKLMNOPQRST", 21).Byte(1).Word(300);
  // Qtde is null in this record, so its 0 byte ends the record and no 16-bit value follows.
  stream.Byte(1).Fixed("Z", 21).Byte(0);
  auto cursor = Open();
  cursor->LoadFromStream(stream.bytes.data(), static_cast<int64_t>(stream.bytes.size()),
                         table_stream::kModePlain, false);
  const auto rows = Rows("estoque");
  ASSERT_EQ(rows.size(), 2u);
  const TRow& first = rows.at("ABCDEFGHIJ"); // cut to the field's 10 characters
  EXPECT_EQ(first.qtde, 300);
  EXPECT_EQ(first.nome, "");
  // Rows keeps no null flag for Qtde, so the null sent for this record shows as 0.
  EXPECT_EQ(rows.at("Z").qtde, 0);
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  EXPECT_EQ(Int(*cursor, record.data(), kID), 1) << "the auto-increment field is assigned";
}

TEST_F(TableStream, DamagedStreamsAreRefusedWithTheirMessage) {
  Fill();
  // Mode 1, so that a cut near the end falls into a stream with record prefixes. The header takes
  // the first 26 bytes: a cut at 15 ends inside the signature, at 23 inside the version, at 25
  // inside the field count and at 30 inside the first field description.
  const TBytes good = Save(table_stream::kModePrefixed);
  const std::string prefix =
      "QORVAN Engine Error # 11312 An error occurred during the loading of a stream into "
      "the table 'copia' - ";
  const auto cut = [&](size_t size) { return TBytes(good.begin(), good.begin() + static_cast<long>(size)); };
  TBytes otherSignature = good;
  // One changed bit of the digest has to be enough for a refusal.
  otherSignature[0] ^= 1;
  TStreamBuilder manyFields;
  // No description follows the count. The message expected is still the one about the count, so
  // the limit has to be checked before any description is read.
  manyFields.Header(1025);
  TStreamBuilder noFields;
  // The byte behind the header is there to make records follow a description of no fields.
  noFields.Header(0).Byte(1);
  TStreamBuilder memoFromInteger;
  // The value is complete, so the refusal comes from the conversion of an integer into a memo and
  // not from missing bytes.
  memoFromInteger.Header(1).Field(dtInteger, 4, "Obs").Byte(1).Long(5);
  TStreamBuilder integerFromMemo;
  // The other direction, with a BLOB of length 0: nothing is cut here either.
  integerFromMemo.Header(1).Field(dtBlob, 8, "Qtde").Byte(1).Long(0);
  TStreamBuilder badPair;
  badPair.Header(1).Field(dtInteger, 40000, "Qtde").Byte(1);
  TStreamBuilder blobSizeCut;
  blobSizeCut.Header(1).Field(dtBlob, 8, "Obs").Byte(1).Raw({1, 0});
  TStreamBuilder blobTooLong;
  blobTooLong.Header(1).Field(dtBlob, 8, "Obs").Byte(1).Long(10).Text("abc");
  TStreamBuilder negativeBlob;
  // Four bytes do follow, so the sign of the length is what has to be refused, not a lack of data.
  negativeBlob.Header(1).Field(dtBlob, 8, "Obs").Byte(1).Long(-4).Text("abcd");
  TStreamBuilder nullByteMissing;
  // The stream ends after the value of Qtde, just where the null byte of ID should be.
  nullByteMissing.Header(2).Field(dtInteger, 4, "Qtde").Field(dtInteger, 4, "ID").Byte(1).Long(5);
  TStreamBuilder prefixCut;
  prefixCut.Header(1).Field(dtInteger, 4, "Qtde").Long(1).Long(1);
  TStreamBuilder integerCut;
  integerCut.Header(1).Field(dtInteger, 4, "Qtde").Byte(1).Raw({1, 2});
  TStreamBuilder nameCut;
  // Written out item by item because Field would put in the true length of the name; here 10
  // characters are announced and 2 follow.
  nameCut.Header(1).Byte(dtInteger).Word(4).Byte(0).Byte(10).Text("Qt");

  // `mode` has to suit the stream: 0 for records that start with a null byte, 1 for those with a
  // prefix. For a stream refused in its header it makes no difference to the message.
  struct TCase {
    const char* what;
    TBytes stream;
    uint8_t mode;
    std::string message;
  };
  const std::vector<TCase> cases{
      {"15 bytes", cut(15), 1, "Invalid signature in stream data"},
      {"another signature", otherSignature, 1, "Invalid signature in stream data"},
      {"no version", cut(23), 1, "Invalid engine version number in stream data"},
      {"no field count", cut(25), 1, "Invalid field count in stream data"},
      {"1,025 fields", manyFields.bytes, 1, "Invalid field count in stream data"},
      {"records of no fields", noFields.bytes, 0, "Invalid field count in stream data"},
      {"a cut field description", cut(30), 1, "Invalid field definitions in stream data"},
      {"a cut name", nameCut.bytes, 0, "Invalid field definitions in stream data"},
      {"an integer of 40,000 bytes", badPair.bytes, 0, "Invalid field definitions in stream data"},
      {"a cut record prefix", prefixCut.bytes, 1, "Invalid data value in stream data"},
      {"a memo from an integer", memoFromInteger.bytes, 0, "Invalid data value in stream data"},
      {"an integer from a BLOB", integerFromMemo.bytes, 0, "Invalid data value in stream data"},
      {"a cut BLOB size", blobSizeCut.bytes, 0, "Invalid BLOB field size in stream data"},
      {"a BLOB beyond the end", blobTooLong.bytes, 0, "Invalid BLOB data value in stream data"},
      {"a negative BLOB size", negativeBlob.bytes, 0, "Invalid BLOB data value in stream data"},
      {"no null byte", nullByteMissing.bytes, 0, "Invalid NULL byte in stream data"},
      {"a cut integer", integerCut.bytes, 0, "Invalid data value in stream data"},
      {"a cut memo", cut(good.size() - 3), 1, "Invalid BLOB data value in stream data"},
  };
  MakeEmptyCopy();
  for (const TCase& c : cases) {
    // A new cursor for each case keeps a failed load from affecting the next one. The table stays
    // the same throughout, so a record stored by any case would show in the count after the loop.
    auto copy = OpenCopy();
    EXPECT_EQ(test::MessageOf([&] {
                copy->LoadFromStream(c.stream.data(), static_cast<int64_t>(c.stream.size()), c.mode, false);
              }),
              prefix + c.message)
        << c.what;
  }
  // The cut memo was in the last record: the two before it stay.
  EXPECT_EQ(Rows("copia").size(), 2u);

  auto copy = OpenCopy();
  // A length of 0 is not an error, while 15 bytes are: the load returns quietly and adds nothing.
  copy->LoadFromStream(good.data(), 0, 1, false);
  TStreamBuilder unknown;
  // Preco comes second, behind a field the table does have. The error is that of a wrong field,
  // not the load error with which damaged streams are refused.
  unknown.Header(2).Field(dtInteger, 4, "Qtde").Field(dtInteger, 4, "Preco").Byte(1).Long(1).Byte(1).Long(2);
  EXPECT_EQ(test::ErrorOf([&] {
              copy->LoadFromStream(unknown.bytes.data(), static_cast<int64_t>(unknown.bytes.size()), 0,
                                   false);
            }),
            QORVAN_OUTOFRANGE);
  EXPECT_EQ(Rows("copia").size(), 2u) << "an empty buffer and an unknown field add nothing";
}

TEST_F(TableStream, SignatureSettingDecidesWhichStreamsLoad) {
  Fill();
  const TBytes defaultStream = Save(table_stream::kModePlain);
  MakeEmptyCopy();
  // The signature belongs to the engine that the tests share. The destructor puts the default back
  // however the test ends, also when an exception leaves it early.
  struct TRestore {
    ~TRestore() { DataEngine().SetSignature("QORVAN_SIG"); }
  } restore;
  DataEngine().SetSignature("OUTRA_ASSINATURA");
  auto copy = OpenCopy();
  copy->LoadFromStream(defaultStream.data(), static_cast<int64_t>(defaultStream.size()), 0, false);
  EXPECT_EQ(Rows("copia").size(), 3u) << "the default signature loads under any setting";
  TBytes ownStream;
  // This stream carries the digest of the signature now set. Once the default is back it has to be
  // refused, so the exception made for the default signature works in one direction only.
  copy->SaveToStream(ownStream, table_stream::kModePlain, false);
  DataEngine().SetSignature("QORVAN_SIG");
  EXPECT_EQ(test::ErrorOf([&] {
              copy->LoadFromStream(ownStream.data(), static_cast<int64_t>(ownStream.size()), 0, false);
            }),
            QORVAN_LOADSTREAMERROR);
}

} // namespace table_stream_test
} // namespace qorvan
