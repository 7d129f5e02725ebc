/*
 * Tests the checks that validate a table's field and index definitions, fill in the values derived
 * from them, and choose a page size. A valid Description is changed in one respect and handed to
 * CheckTableDefinition; then either the error text is compared or the fields and indexes are read
 * back. The check edits those members in place, so each case starts from a fresh Description. The
 * page size tests use definitions that have not been through the check, while the computed-field
 * test runs the field check first and then places the fields behind a record of given size.
 */
#include "engine/tables/table_definition.h"

#include "engine/runtime/data_types.h"
#include "engine/runtime/locale_ids.h"

#include "tests/engine/tables/record_fields_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace qorvan {
namespace table_definition_test {

using test::Field;

// A description to break one piece at a time: Codigo string(10), Qtde integer, Obs memo; primary on
// Codigo, a non-unique secondary "ByQtde" on Qtde; 1,024-byte pages.
struct Description {
  int32_t localeID = 0;
  bool encrypted = false;
  std::string password;
  int32_t pageSize = 1024;
  int32_t blockSize = 512;
  std::vector<TFieldDefinition> fields{Field(1, "Codigo", dtString, 10), Field(2, "Qtde", dtInteger),
                                       Field(3, "Obs", dtBlob, 0, stMemo)};
  // Counts the secondary indexes only. Slot 0 holds the primary key, slots 1 up to this number the
  // secondaries, and slot 31 the full-text index, which is checked when it has key fields whatever
  // this count says. That is why 31 secondaries are refused below: the last would take the
  // full-text slot.
  int numberOfIndexes = 1;
  // Value-initialised, because a zero field number ends a key list; the constructor then needs to
  // set only the first entry of each index it uses.
  TIndexDefinitions indexes{};

  Description() {
    indexes[0].KeyFields[0] = 1;
    indexes[1].IndexName = "ByQtde";
    indexes[1].KeyFields[0] = 2;
  }

  // Hands over the members themselves, so after a call that passes they hold the trimmed names,
  // sizes, offsets and key counts that the check worked out. A second call would start from those
  // completed values.
  void Check() {
    TErrorContext context;
    context.TableName = "Stock";
    context.DatabaseName = "Main";
    CheckTableDefinition(localeID, encrypted, password, pageSize, blockSize, fields, numberOfIndexes, indexes,
                         false, context);
  }

  // The message of the error the check raises, empty when it passes.
  std::string Error() {
    // Only engine errors become text. Another exception type leaves this method and fails the test
    // instead of being compared as a message.
    try {
      Check();
    } catch (const EQORVANEngineError& e) {
      return e.Message();
    }
    return "";
  }
};

TEST(TableDefinition, EveryRefusedDefinitionGivesItsMessage) {
  // Each row makes one change to a valid description. The expected text also pins which name is
  // reported: names appear trimmed, and for two fields with equal names or equal numbers it is the
  // earlier field, so "  CODIGO" in the second field is reported as 'Codigo'.
  struct Case {
    const char* what;
    std::function<void(Description&)> change;
    std::string message;
  } cases[] = {
      {"encrypted without password", [](Description& d) { d.encrypted = true, d.password = "   "; },
       "10015 Password provided for the table 'Stock' is invalid"},
      {"password of 129 characters",
       [](Description& d) { d.encrypted = true, d.password = std::string(129, 'x'); },
       "10015 Password provided for the table 'Stock' is invalid"},
      {"unknown locale", [](Description& d) { d.localeID = 0x7ABC; },
       "15878 The locale support for the table 'Stock' is not available or installed"},
      {"no fields", [](Description& d) { d.fields.clear(); },
       "9492 Maximum or minimum limits on number of fields exceeded in the table 'Stock'"},
      {"1,025 fields",
       [](Description& d) {
         // The three fields already there plus numbers 4 to 1025 make 3 + 1,022 = 1,025 fields.
         for (uint16_t n = 4; n <= 1025; ++n)
           d.fields.push_back(Field(n, "F" + std::to_string(n), dtBoolean));
       },
       "9492 Maximum or minimum limits on number of fields exceeded in the table 'Stock'"},
      {"page size below 1,024", [](Description& d) { d.pageSize = 1016; },
       "9487 Maximum or minimum limits on the index page size, the number of indexes, or the number of "
       "fields "
       "in an index exceeded in the table 'Stock'"},
      {"page size above 16,384", [](Description& d) { d.pageSize = 16392; },
       "9487 Maximum or minimum limits on the index page size, the number of indexes, or the number of "
       "fields "
       "in an index exceeded in the table 'Stock'"},
      {"31 secondary indexes", [](Description& d) { d.numberOfIndexes = 31; },
       "9487 Maximum or minimum limits on the index page size, the number of indexes, or the number of "
       "fields "
       "in an index exceeded in the table 'Stock'"},
      {"BLOB block of 56", [](Description& d) { d.blockSize = 56; },
       "9498 Too many BLOB fields or invalid BLOB block size specified for the table 'Stock'"},
      {"BLOB block of 65,544", [](Description& d) { d.blockSize = 65544; },
       "9498 Too many BLOB fields or invalid BLOB block size specified for the table 'Stock'"},
      {"field named recordid", [](Description& d) { d.fields[1].FieldName = "recordid"; },
       "10038 Invalid or duplicate field name 'recordid' specified for the table 'Stock'"},
      {"field named RECORDHASH", [](Description& d) { d.fields[1].FieldName = " RECORDHASH"; },
       "10038 Invalid or duplicate field name 'RECORDHASH' specified for the table 'Stock'"},
      {"blank field name", [](Description& d) { d.fields[1].FieldName = "   "; },
       "10038 Invalid or duplicate field name '' specified for the table 'Stock'"},
      {"name starting with a digit", [](Description& d) { d.fields[1].FieldName = "1Qtde"; },
       "10038 Invalid or duplicate field name '1Qtde' specified for the table 'Stock'"},
      {"names differing in case", [](Description& d) { d.fields[1].FieldName = "  CODIGO"; },
       "10038 Invalid or duplicate field name 'Codigo' specified for the table 'Stock'"},
      {"two fields numbered 1", [](Description& d) { d.fields[1].FieldNum = 1; },
       "10000 Invalid field definition specified for the field 'Codigo' in the table 'Stock'"},
      {"no data type", [](Description& d) { d.fields[1].DataType = dtUnknown; },
       "10000 Invalid field definition specified for the field 'Qtde' in the table 'Stock'"},
      {"type code of no type", [](Description& d) { d.fields[1].DataType = 13; },
       "10000 Invalid field definition specified for the field 'Qtde' in the table 'Stock'"},
      {"string of length 0", [](Description& d) { d.fields[0].Length = 0; },
       "10000 Invalid field definition specified for the field 'Codigo' in the table 'Stock'"},
      {"wide string of 257",
       [](Description& d) { d.fields[0].SubType = stWideChar, d.fields[0].Length = 257; },
       "10000 Invalid field definition specified for the field 'Codigo' in the table 'Stock'"},
      {"bytes of 513", [](Description& d) { d.fields.push_back(Field(4, "Raw", dtBytes, 513)); },
       "10000 Invalid field definition specified for the field 'Raw' in the table 'Stock'"},
      {"letters as an integer default", [](Description& d) { d.fields[1].Default = "abc"; },
       "10006 Invalid default expression or min/max constraint specified for the field 'Qtde' in the table "
       "'Stock'"},
      {"bad maximum", [](Description& d) { d.fields[1].Maximum = "1.5"; },
       "10006 Invalid default expression or min/max constraint specified for the field 'Qtde' in the table "
       "'Stock'"},
      {"compression 10 on a memo", [](Description& d) { d.fields[2].Compression = 10; },
       "10000 Invalid field definition specified for the field 'Obs' in the table 'Stock'"},
      {"compression on an integer", [](Description& d) { d.fields[1].Compression = 1; },
       "10000 Invalid field definition specified for the field 'Qtde' in the table 'Stock'"},
      {"computed field", [](Description& d) { d.fields[1].ExpressionField = true; },
       "10000 Invalid field definition specified for the field 'Qtde' in the table 'Stock'"},
      {"blank secondary name", [](Description& d) { d.indexes[1].IndexName = "  "; },
       "10022 Invalid secondary index name '' specified for the table 'Stock'"},
      {"secondary name starting with a digit", [](Description& d) { d.indexes[1].IndexName = "2nd"; },
       "10022 Invalid secondary index name '2nd' specified for the table 'Stock'"},
      {"two secondaries of one name",
       [](Description& d) {
         // Slot 2 is looked at only once the count covers it. The name differs from "ByQtde" in
         // case and surrounding blanks alone, so the refusal shows that names are compared trimmed
         // and without regard to case; the message gives the name of the index that was there
         // first.
         d.numberOfIndexes = 2;
         d.indexes[2].IndexName = " byqtde ";
         d.indexes[2].KeyFields[0] = 1;
       },
       "10027 The secondary index 'ByQtde' already exists for the table 'Stock'"},
      {"key list 1, 0, 2", [](Description& d) { d.indexes[0].KeyFields[2] = 2; },
       "10023 Invalid field number '0' specified in the index 'Primary' for the table 'Stock'"},
      {"key on a field that does not exist", [](Description& d) { d.indexes[1].KeyFields[1] = 9; },
       "10023 Invalid field number '9' specified in the index 'ByQtde' for the table 'Stock'"},
      {"secondary on a memo", [](Description& d) { d.indexes[1].KeyFields[0] = 3; },
       "12292 Invalid field 'Obs' specified for the index 'ByQtde' in the table 'Stock'"},
      {"full-text index on an integer", [](Description& d) { d.indexes[31].KeyFields[0] = 2; },
       "12292 Invalid field 'Qtde' specified for the index 'Sys Text' in the table 'Stock'"},
      {"full-text index on RecordID", [](Description& d) { d.indexes[31].KeyFields[0] = 0xFFFF; },
       "10023 Invalid field number '65535' specified in the index 'Sys Text' for the table 'Stock'"},
      {"full-text key list with a gap",
       [](Description& d) { d.indexes[31].KeyFields[0] = 1, d.indexes[31].KeyFields[2] = 3; },
       "10023 Invalid field number '0' specified in the index 'Sys Text' for the table 'Stock'"},
      {"key of 338 bytes on 1,024-byte pages", [](Description& d) { d.fields[0].Length = 336; },
       "10026 Invalid key size specified in the index 'Primary' for the table 'Stock'"},
      {"key over 4,106 bytes",
       [](Description& d) {
         // The largest page size keeps the page from being what limits the key. Field 4 is a
         // string of 512, which takes 514 bytes as a key part, so nine parts come to 4,626 bytes,
         // above 4,106 even before the record ID is added.
         d.pageSize = 16384;
         for (int i = 0; i < 9; ++i)
           d.indexes[1].KeyFields[i] = 4;
         d.fields.push_back(Field(4, "Longo", dtString, 512));
       },
       "10026 Invalid key size specified in the index 'ByQtde' for the table 'Stock'"},
  };
  // The description is built inside the loop so that no change carries over into the next case.
  for (const Case& c : cases) {
    Description d;
    c.change(d);
    // A definition that is wrongly accepted fails here too, since Error() then returns no message
    // to match the prefix and number.
    EXPECT_EQ(d.Error(), "QORVAN Engine Error # " + c.message) << c.what;
  }
}

// Counterparts of the refused cases, several of them one step inside the limit: a password of 128
// characters against 129, a wide string of 256 against 257, and a primary key of 335 + 2 = 337
// bytes against 338 on the same page size.
TEST(TableDefinition, AcceptedLimitsAndOddLists) {
  struct Case {
    const char* what;
    std::function<void(Description&)> change;
  } cases[] = {
      {"password of 128 characters",
       [](Description& d) { d.encrypted = true, d.password = std::string(128, 'x'); }},
      {"a string of 512", [](Description& d) { d.fields.push_back(Field(4, "Texto", dtString, 512)); }},
      {"wide string of 256",
       [](Description& d) { d.pageSize = 4096, d.fields[0].SubType = stWideChar, d.fields[0].Length = 256; }},
      {"compression 5 on a memo", [](Description& d) { d.fields[2].Compression = 5; }},
      {"dates as defaults",
       [](Description& d) {
         d.fields.push_back(Field(4, "Dia", dtDate)), d.fields[3].Default = "current_date";
       }},
      {"key of 337 bytes on 1,024-byte pages", [](Description& d) { d.fields[0].Length = 335; }},
      {"full-text index on a string and a memo",
       [](Description& d) { d.indexes[31].KeyFields[0] = 1, d.indexes[31].KeyFields[1] = 3; }},
      {"two fields numbered 65535",
       [](Description& d) {
         // Sharing a number is refused for 1 but accepted for 65535, the number that also marks
         // the record ID in an automatic primary key. Both key lists must change along with the
         // fields, because numbers 1 and 2 no longer exist and would be refused as invalid.
         d.fields[0].FieldNum = d.fields[1].FieldNum = 0xFFFF;
         d.indexes[0].KeyFields[0] = 0xFFFF, d.indexes[1].KeyFields[0] = 0xFFFE;
       }},
  };
  for (const Case& c : cases) {
    Description d;
    c.change(d);
    EXPECT_EQ(d.Error(), "") << c.what;
  }
}

TEST(TableDefinition, ChecksCompleteTheDefinitions) {
  Description d;
  // The values set from here on are deliberately untidy, so that the expectations can tell what
  // the check rewrites from what it leaves alone.
  d.fields[0].FieldName = "  Codigo  ";
  d.fields[1].Length = 7; // meaningless for an integer
  d.fields[1].Decimals = 2;
  // A BCD field keeps its decimals, in contrast to the integer above, whose length and decimals
  // are reset to 0.
  d.fields.push_back(Field(4, "Preco", dtBcd));
  d.fields[3].Decimals = 2;
  d.indexes[1].IndexName = "  ByQtde ";
  d.indexes[31].KeyFields[0] = 1;
  d.indexes[31].KeyFieldCount = 9; // counted again from the entries, as the header check counts them
  d.Check();

  EXPECT_EQ(d.fields[0].FieldName, "Codigo");
  // One byte more than the length of 10.
  EXPECT_EQ(d.fields[0].DataSize, 11);
  EXPECT_EQ(d.fields[1].Length, 0);
  EXPECT_EQ(d.fields[1].Decimals, 0);
  EXPECT_EQ(d.fields[3].Decimals, 2);
  EXPECT_EQ(d.fields[3].DataSize, 34);
  // Offsets: 25, then each field's data size and null byte.
  EXPECT_EQ(d.fields[0].Offset, 25);
  // Codigo starts at 25 and takes 11 + 1 bytes, giving 37; the integer takes 4 + 1, giving 42; the
  // memo takes 8 + 1, giving 51. Inserting a field or changing a size shifts every offset behind
  // it.
  EXPECT_EQ(d.fields[1].Offset, 37);
  EXPECT_EQ(d.fields[2].Offset, 42);
  EXPECT_EQ(d.fields[3].Offset, 51);

  EXPECT_EQ(d.indexes[0].IndexName, "");
  EXPECT_TRUE(d.indexes[0].KeyUnique);
  // The 11 data bytes of Codigo and one byte more. A unique index adds no record ID, unlike the
  // secondary below.
  EXPECT_EQ(d.indexes[0].KeySize, 12);
  EXPECT_EQ(d.indexes[0].KeyFieldCount, 1);
  EXPECT_EQ(d.indexes[1].IndexName, "ByQtde");
  EXPECT_EQ(d.indexes[1].KeySize, 9); // 5 and the record ID of a non-unique index
  // The test gave this slot only a key field and a wrong count. The name is fixed by the check,
  // and the key size of 68 is not derived from Codigo, whose key part would be 12 bytes.
  EXPECT_EQ(d.indexes[31].IndexName, "Sys Text");
  EXPECT_EQ(d.indexes[31].KeySize, 68);
  EXPECT_EQ(d.indexes[31].KeyCompressionType, 3);
  EXPECT_TRUE(d.indexes[31].NoKeyStatistics);
  EXPECT_EQ(d.indexes[31].KeyFieldCount, 1);
}

TEST(TableDefinition, EmptyPrimaryKeyBecomesTheRecordIDIndex) {
  Description d;
  // Clears the key on Codigo that the constructor set. The attributes given next must all be
  // discarded: a primary key without fields is rebuilt as a unique, ascending, uncompressed index
  // on the record ID.
  d.indexes[0] = TIndexDefinition();
  d.indexes[0].IndexName = "Ignored";
  d.indexes[0].KeyDescending = true;
  d.indexes[0].KeyCompressionType = 3;
  d.Check();
  const TIndexDefinition& primary = d.indexes[0];
  EXPECT_EQ(primary.IndexName, "");
  // The four-byte record ID and one byte more; being unique, the index does not append the record
  // ID a second time.
  EXPECT_EQ(primary.KeySize, 5);
  EXPECT_EQ(primary.KeyFieldCount, 1);
  EXPECT_EQ(primary.KeyFields[0], 0xFFFF);
  EXPECT_EQ(primary.KeyFields[1], 0);
  EXPECT_TRUE(primary.KeyUnique);
  EXPECT_FALSE(primary.KeyDescending);
  EXPECT_EQ(primary.KeyCompressionType, 0);
}

TEST(TableDefinition, KeyListOf128EntriesNeedsNoTerminator) {
  Description d;
  // The key comes to 644 bytes, which 1,024-byte pages would refuse as they take no more than 337.
  d.pageSize = 16384;
  // Fills all 128 entries, leaving no zero to end the list, so counting has to stop at the end of
  // the array. Repeating a field within one key is accepted.
  d.indexes[1].KeyFields.fill(2);
  d.Check();
  EXPECT_EQ(d.indexes[1].KeyFieldCount, 128);
  EXPECT_EQ(d.indexes[1].KeySize, 128 * 5 + 4);
}

TEST(TableDefinition, InstalledLocaleIsAccepted) {
  // Whether the collation exists depends on the machine running the test, so its absence skips the
  // test and does not fail it.
  if (!IsLocaleInstalled(1046))
    GTEST_SKIP() << "no Portuguese collation";
  Description d;
  d.localeID = 1046;
  EXPECT_EQ(d.Error(), "");
}

// The cases sit on both sides of each step: keys up to 256 bytes get 4,096, up to 512 get 8,192,
// larger ones 16,384. A non-unique index counts its four-byte record ID, which lifts 253 to 257
// and so to the next size.
TEST(TableDefinition, SmallestPageSizeForTheLargestKey) {
  struct Case {
    uint16_t length; // of a string key field: the part is length + 2 bytes
    bool unique;
    int32_t expected;
  } cases[] = {
      {251, true, 4096},  // 253
      {251, false, 8192}, // 253 + 4
      {254, true, 4096},  // 256
      {510, true, 8192},  // 512
      {511, true, 16384}, // 513
  };
  for (const Case& c : cases) {
    Description d;
    d.fields.push_back(Field(4, "Nome", dtString, c.length));
    // Puts ByNome in reach of the count. Its key is larger than those on Codigo and Qtde, so it
    // alone decides the result.
    d.numberOfIndexes = 2;
    d.indexes[2].IndexName = "ByNome";
    d.indexes[2].KeyFields[0] = 4;
    d.indexes[2].KeyUnique = c.unique;
    EXPECT_EQ(GetMaxPageSize(d.fields, d.numberOfIndexes, d.indexes), c.expected) << c.length;
  }
  // With no secondaries and no key fields, just the record ID key remains. The result is still
  // 4,096, although the definition check itself accepts pages of 1,024 bytes.
  Description automatic;
  automatic.indexes[0] = TIndexDefinition();
  automatic.numberOfIndexes = 0;
  EXPECT_EQ(GetMaxPageSize(automatic.fields, 0, automatic.indexes), 4096);
}

} // namespace table_definition_test
} // namespace qorvan

namespace qorvan {
namespace table_definition_test {

TEST(TableDefinition, ComputedFieldsGoBehindTheRecordAndOriginsNameTheTable) {
  std::vector<TFieldDefinition> fields{Field(1, "Codigo", dtString, 10), Field(2, "Total", dtFloat),
                                       Field(3, "Qtde", dtInteger), Field(4, "Nota", dtString, 40)};
  // The same flag makes the table definition check refuse a field; here it marks the fields that
  // PlaceComputedFields is to place.
  fields[1].ExpressionField = true;
  fields[3].ExpressionField = true;
  TErrorContext context;
  context.TableName = "Result";
  CheckFieldDefinitions(false, fields, true, context);
  uint32_t recordSize = 48;
  EXPECT_TRUE(PlaceComputedFields(fields, recordSize, context));
  // Total starts at the old record end, 48, and takes 8 + 1 bytes, so Nota starts at 57 and takes
  // 41 + 1, which makes the record 99 bytes long. Qtde lies between them in the list but is
  // stored, so it takes no space here.
  EXPECT_EQ(fields[1].Offset, 48);
  EXPECT_EQ(fields[3].Offset, 57);
  EXPECT_EQ(recordSize, 57u + 42);
  EXPECT_EQ(fields[0].Offset, 0); // stored fields keep theirs

  // The two computed fields need 9 + 42 = 51 bytes, which would bring the record to 65,551.
  recordSize = 65500;
  try {
    PlaceComputedFields(fields, recordSize, context);
    ADD_FAILURE() << "record of more than 65,534 bytes";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.Message(), "QORVAN Engine Error # 9477 Maximum record size exceeded in the table 'Result'");
  }
  // Without a computed field the call reports false and must leave the record size alone.
  std::vector<TFieldDefinition> plain{Field(1, "Codigo", dtString, 10)};
  recordSize = 48;
  EXPECT_FALSE(PlaceComputedFields(plain, recordSize, context));
  EXPECT_EQ(recordSize, 48u);

  // The table name of 95 characters and the dot leave room for four more: "Codigo" loses its last
  // two letters, while "Qtde" fits exactly. The path keeps its 7 leading characters and 93 of the
  // 100 that follow.
  SetDefaultFieldOrigins(fields, std::string(95, 'T'), "/dados/" + std::string(100, 'd'));
  EXPECT_EQ(fields[0].FieldOrigin, std::string(95, 'T') + ".Codi"); // cut to 100
  EXPECT_EQ(fields[2].FieldOrigin, std::string(95, 'T') + ".Qtde");
  EXPECT_EQ(fields[3].OriginFieldNum, 4);
  EXPECT_EQ(fields[0].FieldDatabaseOrigin, "/dados/" + std::string(93, 'd'));
}

} // namespace table_definition_test
} // namespace qorvan
