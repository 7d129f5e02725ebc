/*
 * Puts values into raw record buffers and checks what the record rules store, reject, count and
 * hash. Most tests lay out a few field definitions, change their attributes, fill a record through
 * PutFieldValue and read it back through FieldData and FieldIsNull. The groups follow a record's
 * life: storing values, defaults, validity checks, auto-increment and record ID counters, and the
 * hash over its field bytes. Errors are caught and turned into a code and message, so that one
 * comparison covers both failure and success.
 */
#include "engine/os/error_codes.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/convert_error.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/record_rules.h"
#include "tests/engine/tables/record_fields_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qorvan {
namespace record_rules_test {

using test::Field;
using test::TLaidOutFields;

// Reads up to the zero terminator, so the stored text must have one inside its field.
std::string TextIn(const TFieldDefinition& field, const std::vector<uint8_t>& record) {
  return std::string(reinterpret_cast<const char*>(FieldData(field, record.data())));
}

// What an action threw; a code of 0 means that it threw no engine error.
struct Raised {
  uint16_t Code = 0;
  std::string Message;
};

// Catches engine errors only. Another exception type passes through and fails the test that called
// it.
Raised RaisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQORVANEngineError& e) {
    return {e.ErrorCode(), e.Message()};
  }
  return {};
}

TEST(RecordFields, TextIsCutTrimmedCasedAndEmptyTextIsNull) {
  struct Case {
    uint8_t subType;
    // 1 stores lower case, 2 upper case, and 0 leaves the text as given.
    uint8_t charCase;
    const char* input;
    const char* stored;
    bool isNull;
  } cases[] = {
      {stPlain, 0, "abc   ", "abc", false},
      {stPlain, 0, "   ", "", true},
      {stFixedChar, 0, "   ", "   ", false},
      {stPlain, 0, "abcdefghijkl", "abcdefgh", false}, // 8 characters fit a field of length 8
      {stPlain, 2, "a\xe7\xe3o", "A\xc7\xc3O", false},
      {stPlain, 1, "MAIOR", "maior", false},
  };
  for (const Case& c : cases) {
    // The subtype goes in before the layout because the data size is worked out from it; the
    // character case can be set afterwards.
    TLaidOutFields fields({Field(1, "Nome", dtString, 8, c.subType)});
    fields[0].CharCase = c.charCase;
    std::vector<uint8_t> record = fields.NewRecord();
    PutFieldValue(fields[0], record.data(), reinterpret_cast<const uint8_t*>(c.input), false, 1046);
    EXPECT_EQ(TextIn(fields[0], record), c.stored) << c.input;
    EXPECT_EQ(FieldIsNull(fields[0], record.data()), c.isNull) << c.input;
  }
}

TEST(RecordFields, BooleansNormaliseAndBlobHandlesFollowTheEmptyFlag) {
  TLaidOutFields fields({Field(1, "Ativo", dtBoolean), Field(2, "Obs", dtBlob, 0, stMemo)});
  std::vector<uint8_t> record = fields.NewRecord();
  uint8_t value[4];
  // A boolean takes two bytes, and a nonzero value such as 0xFFFF is stored as 1.
  PutFixed16(value, 0xFFFF);
  PutFieldValue(fields[0], record.data(), value, false, 0);
  EXPECT_EQ(GetFixed16(FieldData(fields[0], record.data())), 1);

  PutInt32(value, -3); // an open handle
  PutFieldValue(fields[1], record.data(), value, true, 0);
  EXPECT_TRUE(FieldIsNull(fields[1], record.data()));
  // For a negative handle the null byte follows the empty flag, so the same handle passed as not
  // empty makes the field non-null again.
  PutFieldValue(fields[1], record.data(), value, false, 0);
  EXPECT_FALSE(FieldIsNull(fields[1], record.data()));
  PutInt32(value, 17); // a block number leaves the null byte alone
  // The flag says empty, yet the field stays non-null, because a positive reference does not touch
  // the null byte.
  PutFieldValue(fields[1], record.data(), value, true, 0);
  EXPECT_FALSE(FieldIsNull(fields[1], record.data()));
  EXPECT_EQ(GetBlobReference(fields[1], record.data()), 17);

  // A null value pointer clears the field: the null byte is reset and the data bytes go back to
  // zero.
  PutFieldValue(fields[0], record.data(), nullptr, false, 0);
  EXPECT_TRUE(FieldIsNull(fields[0], record.data()));
  EXPECT_EQ(GetFixed16(FieldData(fields[0], record.data())), 0);
}

TEST(RecordDefaults, EachTypeReadsItsDefaultText) {
  TLaidOutFields fields(
      {Field(1, "Nome", dtString, 10), Field(2, "Data", dtDate), Field(3, "Ativo", dtBoolean),
       Field(4, "Qtd", dtSmallInt), Field(5, "Total", dtInteger), Field(6, "Preco", dtFloat),
       Field(7, "Valor", dtBcd, 10), Field(8, "Hora", dtTime), Field(9, "Quando", dtTimeStamp),
       Field(10, "Grande", dtLargeInt), Field(11, "Codigo", dtString, 40), Field(12, "Vazio", dtInteger),
       Field(13, "Obs", dtBlob, 0, stMemo)});
  fields[6].Decimals = 2;
  fields[6].DataDecimals = 2;
  // One text per field, in the order of the definitions. The large integer has a value that does
  // not fit 32 bits.
  const char* defaults[] = {
      "Novo",  "2024-02-29",          "true",       "-12",          "70000", "4.25", "12.5",
      "13:45", "2024-02-29 13:45:10", "9000000000", "current_guid", "",      "x"};
  for (size_t i = 0; i < 13; ++i)
    fields[i].Default = defaults[i];
  // Filled with a pattern, not zeros, so the fields without a default are null only if
  // InitRecordDefaults clears the record itself.
  std::vector<uint8_t> record(fields.RecordSize, 0xAA);
  InitRecordDefaults(fields.Pointers(), record.data(), record.size(), 0);

  EXPECT_EQ(TextIn(fields[0], record), "Novo");
  EXPECT_EQ(GetInt32(FieldData(fields[1], record.data())), 738945); // day number of 29 Feb 2024
  EXPECT_EQ(GetFixed16(FieldData(fields[2], record.data())), 1);
  EXPECT_EQ(GetInt16(FieldData(fields[3], record.data())), -12);
  EXPECT_EQ(GetInt32(FieldData(fields[4], record.data())), 70000);
  EXPECT_EQ(GetDouble(FieldData(fields[5], record.data())), 4.25);
  // Currency counts ten-thousandths, so 12.5 reads as 125000.
  EXPECT_EQ(BcdToCurrency(FieldData(fields[6], record.data())), 125000);
  // Times are milliseconds since midnight: 13:45 is 825 minutes, or 49500000.
  EXPECT_EQ(GetInt32(FieldData(fields[7], record.data())), (13 * 60 + 45) * 60000);
  // A timestamp is the day number in milliseconds plus the time of day, here 49510000 for
  // 13:45:10.
  EXPECT_EQ(GetDouble(FieldData(fields[8], record.data())),
            738945.0 * 86400000.0 + ((13 * 60 + 45) * 60 + 10) * 1000.0);
  EXPECT_EQ(GetInt64(FieldData(fields[9], record.data())), 9000000000LL);
  // The GUID is new on each run, so only its shape is checked: 32 digits, 4 hyphens and 2 braces
  // make 38 characters.
  const std::string guid = TextIn(fields[10], record);
  EXPECT_EQ(guid.size(), 38u);
  EXPECT_EQ(guid.front(), '{');
  EXPECT_TRUE(FieldIsNull(fields[11], record.data())) << "no default, still zeroed";
  EXPECT_TRUE(FieldIsNull(fields[12], record.data())) << "BLOBs take no default";
  for (size_t i = 0; i < 11; ++i)
    EXPECT_FALSE(FieldIsNull(fields[i], record.data())) << fields[i].FieldName;
}

TEST(RecordDefaults, DefaultThatDoesNotReadRaisesTheConversionError) {
  TLaidOutFields fields({Field(1, "Qtd", dtSmallInt)});
  // Above 32767, the largest value a small integer holds.
  fields[0].Default = "40000";
  std::vector<uint8_t> record = fields.NewRecord();
  EXPECT_THROW(InitRecordDefaults(fields.Pointers(), record.data(), record.size(), 0), EConvertError);
}

TEST(RecordValidity, RequiredMinimumAndMaximumNameTheField) {
  TLaidOutFields fields({Field(1, "Nome", dtString, 10), Field(2, "Qtd", dtInteger),
                         Field(3, "Ativo", dtBoolean), Field(4, "Data", dtDate)});
  fields[0].Required = true;
  fields[1].Minimum = "1";
  fields[1].Maximum = "100";
  fields[2].Minimum = "FALSE"; // TRUE sorts below FALSE: this rejects TRUE
  fields[3].Maximum = "2024-12-31";
  TErrorContext context;
  context.TableName = "Produtos";
  const TRecordFields pointers = fields.Pointers();

  // Stores one value per field in a fresh record and returns the error the check raises. Each
  // failing call below breaks one rule only, so its code can be traced to a single field.
  auto check = [&](const char* name, int32_t qty, bool flag, int32_t day) {
    std::vector<uint8_t> record = fields.NewRecord();
    if (name)
      PutFieldValue(fields[0], record.data(), reinterpret_cast<const uint8_t*>(name), false, 0);
    uint8_t value[8];
    PutInt32(value, qty);
    PutFieldValue(fields[1], record.data(), value, false, 0);
    PutFixed16(value, flag ? 1 : 0);
    PutFieldValue(fields[2], record.data(), value, false, 0);
    PutInt32(value, day);
    PutFieldValue(fields[3], record.data(), value, false, 0);
    return RaisedBy([&] { CheckRecordValidity(pointers, record.data(), 0, context); });
  };
  EXPECT_EQ(check("Caneta", 5, false, 738945).Code, 0);
  // Empty text is stored as null, which is what the required check rejects. The table name in the
  // message comes from the context.
  EXPECT_EQ(
      check("", 5, false, 738945).Message,
      "QORVAN Engine Error # 9732 A value must be provided for the field 'Nome' in the table 'Produtos'");
  EXPECT_EQ(check("Caneta", 0, false, 738945).Message,
            "QORVAN Engine Error # 9730 The value for the field 'Qtd' in the table 'Produtos' is below the "
            "minimum allowable value");
  // One above the maximum. The calls after it pass 100, which shows that the limit itself is
  // allowed.
  EXPECT_EQ(check("Caneta", 101, false, 738945).Code, QORVAN_MAXVALERR);
  EXPECT_EQ(check("Caneta", 100, true, 738945).Code, QORVAN_MINVALERR) << "TRUE is below FALSE";
  // The maximum, 31 December 2024, is day 739251, so this is the first day past it.
  EXPECT_EQ(check("Caneta", 100, false, 739252).Code, QORVAN_MAXVALERR) << "1 January 2025";
  EXPECT_TRUE(HasValidityChecks(pointers));
}

TEST(RecordValidity, NullTextIsComparedAsEmptyTextButOtherNullsAreNot) {
  TLaidOutFields fields({Field(1, "Nome", dtString, 10), Field(2, "Qtd", dtInteger)});
  fields[0].Minimum = "B";
  fields[1].Minimum = "5";
  std::vector<uint8_t> record = fields.NewRecord();
  // The null name counts as "", which sorts before "B" and so falls below the minimum.
  EXPECT_EQ(RaisedBy([&] { CheckRecordValidity(fields.Pointers(), record.data(), 1046, {}); }).Code,
            QORVAN_MINVALERR);
  // With an empty minimum the name passes. The result of 0 then also shows that the null Qtd was
  // not held against its minimum of 5.
  fields[0].Minimum = "";
  EXPECT_EQ(RaisedBy([&] { CheckRecordValidity(fields.Pointers(), record.data(), 1046, {}); }).Code, 0);
}

TEST(RecordSequences, AutoIncrementWrapsAndKeepsGivenValues) {
  TLaidOutFields fields({Field(1, "ID", dtInteger, 0, stAutoInc), Field(2, "Nome", dtString, 10)});
  const TRecordFields pointers = fields.Pointers();
  struct Case {
    int32_t last;
    int32_t given; // 0: null
    int32_t stored;
    int32_t lastAfter;
  } cases[] = {
      {20, 0, 21, 21},      {2147483647, 0, 1, 1},       {20, 500, 500, 500},
      {600, 500, 500, 600}, {2147483647, 500, 500, 500},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> record = fields.NewRecord();
    if (c.given != 0) {
      uint8_t value[4];
      PutInt32(value, c.given);
      PutFieldValue(fields[0], record.data(), value, false, 0);
    }
    int32_t last = c.last;
    // The first call, with false, fills in the ID and leaves the counter alone. The second, with
    // true, stands for storing the record and may move it; by then the ID is set, so it is kept as
    // given.
    SetAutoIncFields(pointers, record.data(), false, last);
    EXPECT_EQ(last, c.last) << "only storing the record moves the counter";
    EXPECT_EQ(GetInt32(FieldData(fields[0], record.data())), c.stored);
    SetAutoIncFields(pointers, record.data(), true, last);
    EXPECT_EQ(last, c.lastAfter) << c.last << " " << c.given;
  }
}

TEST(RecordSequences, RecordIDsFollowTheHeaderAndWrap) {
  std::vector<uint8_t> record(40, 0);
  int32_t last = 2147483647;
  SetRecordID(record.data(), false, last);
  EXPECT_EQ(GetRecordID(record.data()), 1);
  last = 7;
  // The last argument keeps the ID already in the record; without it the ID would become 8.
  SetRecordID(record.data(), false, last, true);
  EXPECT_EQ(GetRecordID(record.data()), 1) << "suppressed";
  // On storing, the ID 1 is below the counter of 7 and leaves it unchanged, while the 9 set next
  // raises it.
  SetRecordID(record.data(), true, last);
  EXPECT_EQ(last, 7);
  PutRecordID(record.data(), 9);
  SetRecordID(record.data(), true, last);
  EXPECT_EQ(last, 9);
  // A record stored after the wrap takes the counter down with it.
  last = 2147483647;
  // The counter is at its maximum, so the ID 9 left in the record is replaced by 1. Storing then
  // lowers the counter to 1, which a smaller ID does not do to a counter below the maximum.
  SetRecordID(record.data(), false, last);
  SetRecordID(record.data(), true, last);
  EXPECT_EQ(last, 1);
}

TEST(RecordHash, CoversFieldBytesButNeverBlobReferencesOrHiddenFields) {
  TLaidOutFields fields({Field(1, "Nome", dtString, 10), Field(2, "Obs", dtBlob, 0, stMemo)});
  std::vector<uint8_t> record = fields.NewRecord();
  PutFieldValue(fields[0], record.data(), reinterpret_cast<const uint8_t*>("Lapis"), false, 0);
  PutRecordNo(record.data(), 4);
  PutRecordID(record.data(), 8);

  TLaidOutFields plain({Field(1, "Nome", dtString, 10)});
  std::vector<uint8_t> plainRecord = plain.NewRecord();
  PutFieldValue(plain[0], plainRecord.data(), reinterpret_cast<const uint8_t*>("Lapis"), false, 0);
  const TMD5Digest plainHash =
      CalcRecordHash(plain.Pointers(), plainRecord.data(), plain.RecordSize, false, false);
  // The hash starts at byte 25, where the fields begin, and runs to the end of the record, unused
  // text bytes included.
  EXPECT_TRUE(SameMD5Digest(plainHash, MD5Buffer(plainRecord.data() + 25, plain.RecordSize - 25)));

  const TMD5Digest before = CalcRecordHash(fields.Pointers(), record.data(), fields.RecordSize, true, false);
  // Both the reference and the signature change here, and the hash must not notice either.
  PutBlobReference(fields[1], record.data(), 99);
  PutBlobSignature(fields[1], record.data(), 5);
  EXPECT_TRUE(SameMD5Digest(
      before, CalcRecordHash(fields.Pointers(), record.data(), fields.RecordSize, true, false)));
  PutFieldValue(fields[0], record.data(), reinterpret_cast<const uint8_t*>("Caneta"), false, 0);
  EXPECT_FALSE(SameMD5Digest(
      before, CalcRecordHash(fields.Pointers(), record.data(), fields.RecordSize, true, false)));

  // In a result row the hidden name counts as zeros although it holds "Caneta", and so does the
  // BLOB reference of 99. What remains is the hash of a run of zero bytes as long as the fields.
  fields[0].Hidden = true;
  EXPECT_TRUE(SameMD5Digest(
      CalcRecordHash(fields.Pointers(), record.data(), fields.RecordSize, false, true),
      MD5Buffer(std::vector<uint8_t>(fields.RecordSize - 25, 0).data(), fields.RecordSize - 25)));
}

// The bytes a result row is hashed over hold its visible fields and zero everywhere else, whatever
// the order the definitions list the fields in and whatever the bytes vector held before.
TEST(RecordHash, HashBytesHoldTheVisibleFieldsAndZeroElsewhere) {
  TLaidOutFields fields({Field(1, "Nome", dtString, 6), Field(2, "Qtd", dtInteger),
                         Field(3, "Obs", dtBlob, 0, stMemo), Field(4, "Preco", dtFloat)});
  fields[1].Hidden = true;
  // Bytes past the last field (a record longer than its fields), as a record can carry.
  const size_t size = fields.RecordSize + 3;
  std::vector<uint8_t> record(size, 0xA5);
  std::vector<uint8_t> expected(size - 25, 0);
  // Only Nome and Preco are expected; Qtd is hidden and Obs is a BLOB.
  for (size_t i : {size_t{0}, size_t{3}}) {
    const TFieldDefinition& field = fields[i];
    // A field's offset counts from the start of the record and the hash bytes begin 25 later. The
    // extra byte is the null byte in front of the data.
    std::memcpy(expected.data() + (field.Offset - 25), record.data() + field.Offset, 1u + field.DataSize);
  }
  struct Case {
    const char* name;
    std::vector<size_t> order;
  };
  for (const Case& c : {Case{"in their order", {0, 1, 2, 3}}, Case{"listed backwards", {3, 2, 1, 0}},
                        Case{"one listed twice", {0, 3, 1, 0, 2}}}) {
    SCOPED_TRACE(c.name);
    TRecordFields listed;
    for (size_t i : c.order)
      listed.push_back(&fields[i]);
    // An empty vector, one of the right size and one that is too long: the result must get its
    // exact size and keep none of the 0xEE filler.
    for (size_t before : {size_t{0}, size - 25, size + 40}) {
      std::vector<uint8_t> bytes(before, 0xEE);
      GetRecordHashBytes(listed, record.data(), size, true, true, bytes);
      EXPECT_EQ(bytes, expected) << "a vector of " << before << " bytes before";
    }
  }
}

// A caller may hash a record's bytes where they lie only when they are exactly what the gathered
// bytes would be: the record is filled with a pattern, so any byte the gathering zeroes would differ.
TEST(RecordHash, HashBytesLieInTheRecordOnlyWhereGatheringWouldChangeNothing) {
  struct Case {
    const char* name;
    std::vector<TFieldDefinition> fields;
    int hidden;   // index of a hidden field, or -1
    size_t extra; // bytes past the last field
    bool resultSet;
    bool inPlace;
  };
  // In a result row a hidden field, a BLOB or trailing bytes must each be zeroed, so one of them
  // is enough to rule out hashing in place. A table's own record is hashed as it lies, so the
  // hidden field and the extra bytes in the last case make no difference.
  const Case cases[] = {
      {"fields end to end", {Field(1, "Num", dtInteger), Field(2, "Nome", dtString, 6)}, -1, 0, true, true},
      {"a hidden field", {Field(1, "Num", dtInteger), Field(2, "Qtd", dtInteger)}, 1, 0, true, false},
      {"a BLOB field", {Field(1, "Num", dtInteger), Field(2, "Obs", dtBlob, 0, stMemo)}, -1, 0, true, false},
      {"bytes past the last field", {Field(1, "Num", dtInteger)}, -1, 3, true, false},
      {"a table's own record", {Field(1, "Num", dtInteger), Field(2, "Qtd", dtInteger)}, 1, 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Laying out a copy gives the fields their offsets. The definitions in the case have none, so
    // the last field is taken from the copy below.
    TLaidOutFields fields(c.fields);
    if (c.hidden >= 0)
      fields[static_cast<size_t>(c.hidden)].Hidden = true;
    // The record ends where its last field does, plus the extra bytes (not rounded up as a table's).
    const TFieldDefinition& last = fields[c.fields.size() - 1];
    // The null byte and the data follow the offset, so an integer field ends 5 bytes after it.
    const size_t size = last.Offset + 1u + last.DataSize + c.extra;
    const bool blobs = std::any_of(c.fields.begin(), c.fields.end(),
                                   [](const TFieldDefinition& field) { return field.DataType == dtBlob; });
    std::vector<uint8_t> record(size, 0xA5);
    const bool inPlace = RecordHashBytesLieInRecord(fields.Definitions, size, blobs, c.resultSet);
    EXPECT_EQ(inPlace, c.inPlace);
    std::vector<uint8_t> gathered;
    GetRecordHashBytes(fields.Definitions, record.data(), size, blobs, c.resultSet, gathered);
    // Only a yes promises that the bytes are identical, so only then are they compared.
    if (inPlace) {
      EXPECT_EQ(gathered, std::vector<uint8_t>(record.begin() + 25, record.end()));
    }
  }
}

} // namespace record_rules_test
} // namespace qorvan
