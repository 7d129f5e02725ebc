// Parameters: aliases, typed values, the bytes of the parameter block, its limits, and the scanner
// that turns a script into statements with ? markers.

#include "engine/components/query_params.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/date_time.h"
#include "platform/data/db_error.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorvan::test {
namespace query_params_test {

using namespace platform;

// The slot of parameter `i`: its null flag, then its value bytes.
const uint8_t* Slot(const TParamBlock& block, int i) {
  // The offset counts from the start of the record buffer to the null flag, so the value begins
  // one byte later. An index outside the definitions throws from at() instead of reading a wild
  // address.
  return block.RecordBuffer.data() + block.Definitions.at(static_cast<size_t>(i))->Offset;
}

// Copies the bytes instead of casting the pointer, because a value sits right after a one-byte
// flag and may be unaligned. T has to match the slot's type and size, and the null flag is left to
// the caller.
template <typename T> T ValueAt(const TParamBlock& block, int i) {
  T value;
  std::memcpy(&value, Slot(block, i) + 1, sizeof value);
  return value;
}

// Parameters are packed in creation order, so the index of a CreateParam call here is also its
// index in the expected table, in the block and in the set read back. A new parameter belongs at
// the end, or the numbers below must shift with it.
TEST(QueryParams, BlockHoldsEachTypeWithItsEngineTypeSizeAndBytes) {
  TQORVANParams params;
  params.CreateParam(ftUnknown, "s").SetAsString("Caf\xC3\xA9 ");
  params.CreateParam(ftUnknown, "small").SetAsSmallInt(-2);
  params.CreateParam(ftUnknown, "word").SetAsWord(65535);
  params.CreateParam(ftUnknown, "int").SetAsInteger(-70000);
  params.CreateParam(ftUnknown, "big").SetAsLargeInt(int64_t{1} << 40);
  params.CreateParam(ftUnknown, "flag").SetAsBoolean(true);
  params.CreateParam(ftUnknown, "float").SetAsFloat(2.25);
  // Currency is passed as a whole number of ten-thousandths: 15000 / 10000 is the double 1.5 found
  // in slot 7.
  params.CreateParam(ftUnknown, "money").SetAsCurrency(15000); // 1.5
  params.CreateParam(ftUnknown, "bcd").SetAsBCD(-12345);       // -1.2345
  params.CreateParam(ftUnknown, "first").SetAsDate(EncodeDate(1, 1, 1));
  params.CreateParam(ftUnknown, "second").SetAsTime(EncodeTime(0, 0, 1, 0));
  params.CreateParam(ftUnknown, "stamp").SetAsDateTime(EncodeDate(2024, 3, 5) + EncodeTime(10, 0, 0, 5));
  params.CreateParam(ftUnknown, "memo").SetAsMemo("linha \xC3\xA7");
  params.CreateParam(ftUnknown, "bytes").SetAsBlob(std::string("\x00\xFF", 2));
  params.CreateParam(ftFixedChar, "fixed").SetAsString("ab  ");
  // Setting a type clears the value, so the text has to be given again afterwards; SetText leaves
  // the fixed CHAR type as it is.
  params.Items(14).SetDataType(ftFixedChar);
  params.Items(14).SetText("ab  ");

  const TParamBlock block = params.PackParamBlock();
  ASSERT_EQ(block.Count(), 15);

  struct Expected {
    uint8_t DataType, SubType;
    uint16_t DataSize;
  };
  // A text size counts the CP1252 characters before trimming plus a terminating zero: four letters
  // and a blank make 6, though the blank is gone from the stored value. "ab  " makes 4 + 1 = 5.
  const Expected expected[] = {{dtString, stPlain, 6},
                               {dtSmallInt, 0, 2},
                               {dtWord, 0, 2},
                               {dtInteger, 0, 4},
                               {dtLargeInt, 0, 8},
                               {dtBoolean, 0, 2},
                               {dtFloat, 0, 8},
                               {dtFloat, stMoney, 8},
                               {dtBcd, 0, 34},
                               {dtDate, 0, 4},
                               {dtTime, 0, 4},
                               {dtTimeStamp, 0, 8},
                               {dtBlob, stMemo, TParamBlock::kBlobRefSize},
                               {dtBlob, stPlain, TParamBlock::kBlobRefSize},
                               {dtString, stFixedChar, 5}};
  size_t offset = 0;
  for (int i = 0; i < block.Count(); ++i) {
    const TFieldDefinition& definition = *block.Definitions[static_cast<size_t>(i)];
    SCOPED_TRACE(definition.FieldName);
    EXPECT_EQ(definition.FieldNum, i + 1);
    EXPECT_EQ(definition.DataType, expected[i].DataType);
    EXPECT_EQ(definition.SubType, expected[i].SubType);
    EXPECT_EQ(definition.DataSize, expected[i].DataSize);
    EXPECT_EQ(definition.DataDecimals, definition.DataType == dtBcd ? 4 : 0);
    EXPECT_EQ(definition.Offset, offset);
    EXPECT_EQ(Slot(block, i)[0], 1) << "every value present";
    // The extra byte is the null flag, which DataSize leaves out. The first text takes 6 + 1
    // bytes, so the small integer starts at 7 and the word at 7 + 3 = 10; slots follow each other
    // without padding.
    offset += definition.DataSize + 1u;
  }
  EXPECT_EQ(block.RecordBuffer.size(), offset);

  // Text in CP1252 with its trailing blank removed; fixed CHAR keeps its blanks.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Slot(block, 0) + 1)), "Caf\xE9");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Slot(block, 14) + 1)), "ab  ");
  EXPECT_EQ(ValueAt<int16_t>(block, 1), -2);
  EXPECT_EQ(ValueAt<uint16_t>(block, 2), 65535);
  EXPECT_EQ(ValueAt<int32_t>(block, 3), -70000);
  EXPECT_EQ(ValueAt<int64_t>(block, 4), int64_t{1} << 40);
  // A boolean fills two bytes, hence the 16-bit read.
  EXPECT_EQ(ValueAt<uint16_t>(block, 5), 1);
  EXPECT_EQ(ValueAt<double>(block, 6), 2.25);
  EXPECT_EQ(ValueAt<double>(block, 7), 1.5);
  EXPECT_EQ(BcdToCurrency(Slot(block, 8) + 1), -12345);
  EXPECT_EQ(ValueAt<int32_t>(block, 9), 1) << "1 January 0001 is day 1";
  // Times are whole milliseconds since midnight, so one second is 1000.
  EXPECT_EQ(ValueAt<int32_t>(block, 10), 1000);
  // A timestamp is a double of milliseconds: the day number times 86,400,000 plus the time of day,
  // here 10 hours (36,000,000) and 5 milliseconds.
  EXPECT_EQ(ValueAt<double>(block, 11),
            static_cast<double>(DateToDayNumber(2024, 3, 5)) * 86400000.0 + 36000005.0);
  // BLOB slots: the length and the address of a buffer the block owns.
  for (const auto& [index, bytes] :
       {std::pair<int, std::string>{12, "linha \xE7"}, {13, std::string("\x00\xFF", 2)}}) {
    const uint8_t* slot = Slot(block, index);
    ASSERT_EQ(GetFixed32(slot + 1), bytes.size());
    const char* address = nullptr;
    // The address follows the flag (1 byte) and the length (4 bytes), hence slot + 5. It points
    // into the block's own buffers and is good for as long as the block lives.
    std::memcpy(&address, slot + 5, sizeof address);
    EXPECT_EQ(std::string(address, bytes.size()), bytes);
  }
  EXPECT_EQ(block.Blobs.size(), 2u);

  // The block read back gives the same values.
  TQORVANParams back;
  // The block must still exist here, since its BLOB slots hold addresses and not the bytes
  // themselves.
  back.UnpackParamBlock(block.Parameters());
  ASSERT_EQ(back.Count(), 15);
  EXPECT_EQ(back.Items(0).AsString(), "Caf\xC3\xA9");
  EXPECT_EQ(back.Items(1).AsInteger(), -2);
  // Money and plain floats share one engine type; the subtype is what brings this one back as
  // currency.
  EXPECT_EQ(back.Items(7).DataType(), ftCurrency);
  EXPECT_EQ(back.Items(7).AsCurrency(), 15000);
  EXPECT_EQ(back.Items(8).AsCurrency(), -12345);
  EXPECT_EQ(back.Items(9).AsDateTime(), EncodeDate(1, 1, 1));
  EXPECT_EQ(back.Items(10).AsDateTime(), EncodeTime(0, 0, 1, 0));
  // Compared with a tolerance, because the trip through milliseconds can change the last bits of
  // the double.
  EXPECT_DOUBLE_EQ(back.Items(11).AsDateTime(), EncodeDate(2024, 3, 5) + EncodeTime(10, 0, 0, 5));
  EXPECT_EQ(back.Items(12).DataType(), ftMemo);
  EXPECT_EQ(back.Items(12).AsString(), "linha \xC3\xA7");
  EXPECT_EQ(back.Items(13).Value().RawBytes(), std::string("\x00\xFF", 2));
  EXPECT_EQ(back.Items(14).AsString(), "ab  ");
}

TEST(QueryParams, BlankTextTravelsAsNullAndLongTextAsMemo) {
  TQORVANParams params;
  params.CreateParam(ftUnknown, "empty").SetAsString("");
  params.CreateParam(ftUnknown, "blanks").SetAsString("   ");
  params.CreateParam(ftUnknown, "cleared").SetAsInteger(5);
  // Clear drops the value but keeps the integer type, so the parameter can still be packed: its
  // slot has flag 0 and zeroed value bytes.
  params.Items(2).Clear();
  // 512 CP1252 bytes stay inline even though the UTF-8 text is longer; 513 become a memo.
  std::string inlineText;
  // Each round adds three UTF-8 bytes that become two in CP1252: 768 against 512. The literal is
  // split because a hex escape would swallow the following "a" as another digit.
  for (int i = 0; i < 256; ++i)
    inlineText += "\xC3\xA9"
                  "a";
  params.CreateParam(ftUnknown, "inline").SetAsString(inlineText);
  params.CreateParam(ftUnknown, "long").SetAsString(std::string(513, 'x'));
  const TParamBlock block = params.PackParamBlock();
  EXPECT_EQ(Slot(block, 0)[0], 0);
  EXPECT_EQ(Slot(block, 1)[0], 0);
  EXPECT_EQ(Slot(block, 2)[0], 0);
  EXPECT_EQ(ValueAt<int32_t>(block, 2), 0);
  EXPECT_EQ(block.Definitions[3]->DataType, dtString);
  // 512 characters and the terminating zero.
  EXPECT_EQ(block.Definitions[3]->DataSize, 513);
  EXPECT_EQ(block.Definitions[4]->DataType, dtBlob);
  EXPECT_EQ(block.Definitions[4]->SubType, stMemo);
  // A memo's length has no terminator in it, unlike the size of an inline text.
  EXPECT_EQ(GetFixed32(Slot(block, 4) + 1), 513u);
}

// Names match without regard to case, and a repeated name leads to the parameter that had it
// first. The block still has one slot per position, so 42 is written twice, and each slot keeps
// the spelling of its own position.
TEST(QueryParams, AliasesShareOneTypeAndValue) {
  TQORVANParams params;
  params.CreateParam(ftUnknown, "Cod");
  params.CreateParam(ftUnknown, "x");
  params.CreateParam(ftUnknown, "COD");
  params.Items(2).SetAsInteger(42);
  EXPECT_EQ(&params.Items(0), &params.Items(2));
  EXPECT_EQ(params.Items(0).AsInteger(), 42);
  EXPECT_EQ(params.ParamByName("cod").AsInteger(), 42);
  // x needs a type before packing, as a parameter left at ftUnknown is refused.
  params.Items(1).SetAsString("a");
  const TParamBlock block = params.PackParamBlock();
  EXPECT_EQ(ValueAt<int32_t>(block, 0), 42);
  EXPECT_EQ(ValueAt<int32_t>(block, 2), 42);
  EXPECT_EQ(block.Definitions[2]->FieldName, "COD");

  // A new type at run time clears the value; Unassigned unbinds.
  params.Items(2).SetDataType(ftInteger);
  EXPECT_TRUE(params.Items(0).IsNull());
  params.Items(1).SetValue(TVariant());
  EXPECT_FALSE(params.Items(1).Bound());
  EXPECT_TRUE(params.Items(1).IsNull());

  // Both values were emptied just above, so they are set again before the read. Names separated by
  // semicolons give an array in the order of the names.
  const TVariant pair = [&] {
    params.Items(0).SetAsInteger(7);
    params.Items(1).SetAsString("b");
    return params.GetParamValue("Cod;x");
  }();
  ASSERT_TRUE(pair.IsArray());
  ASSERT_EQ(pair.ArrayCount(), 2);
  EXPECT_EQ(pair[0].AsInteger(), 7);
  EXPECT_EQ(pair[1].AsString(), "b");
  // Values are matched to the names in the list and not to parameter positions: "c" goes to x and
  // 8 to COD, which Items(2) reaches through its alias.
  params.SetParamValue("x;COD", TVariant(std::vector<TVariant>{TVariant("c"), TVariant(int32_t{8})}));
  EXPECT_EQ(params.Items(1).AsString(), "c");
  EXPECT_EQ(params.Items(2).AsInteger(), 8);
  // Several names need an array; a single value throws.
  EXPECT_THROW(params.SetParamValue("x;COD", TVariant(int32_t{1})), EDatabaseError);
  EXPECT_THROW(params.ParamByName("nada"), EDatabaseError);
}

TEST(QueryParams, RefusesWhatTheBlockCannotHold) {
  struct Case {
    const char* What;
    std::function<void(TQORVANParams&)> Fill;
    const char* Message;
  };
  const Case cases[] = {
      {"untyped", [](TQORVANParams& p) { p.CreateParam(ftUnknown, "u"); }, "Field 'u' is of an unknown type"},
      {"unsupported", [](TQORVANParams& p) { p.CreateParam(ftADT, "a").SetText("1"); },
       "Field 'a' is of an unsupported type"},
      {"too many",
       [](TQORVANParams& p) {
         // The bound is inclusive, so this makes 1025 parameters, one above the limit.
         for (int i = 0; i <= 1024; ++i)
           p.CreateParam(ftInteger, "p" + std::to_string(i)).SetAsInteger(i);
       },
       "A parameter block holds at most 1024 parameters"},
      {"too large",
       [](TQORVANParams& p) {
         // Each slot takes 512 characters, a terminator and a flag, 514 bytes; 128 of them make
         // 65,792, which is over the limit.
         for (int i = 0; i < 128; ++i)
           p.CreateParam(ftString, "p" + std::to_string(i)).SetAsString(std::string(512, 'y'));
       },
       "The parameters need more than 65535 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TQORVANParams params;
    c.Fill(params);
    try {
      params.PackParamBlock();
      // Reached when nothing was thrown. It records a failure without throwing, so the handler
      // below does not take it.
      ADD_FAILURE() << "packed";
    } catch (const EDatabaseError& error) {
      EXPECT_STREQ(error.what(), c.Message);
    }
  }
  // 127 slots of 513 bytes and one more of 364 stay within 65,535.
  TQORVANParams fits;
  for (int i = 0; i < 127; ++i)
    fits.CreateParam(ftString, "p" + std::to_string(i)).SetAsString(std::string(512, 'y'));
  // 127 * 514 is 65,278, which leaves 257 bytes; less the terminator and the flag, that is 255
  // letters, and the block is filled to its last byte.
  fits.CreateParam(ftString, "last").SetAsString(std::string(65535 - 127 * 514 - 2, 'z'));
  EXPECT_EQ(fits.PackParamBlock().RecordBuffer.size(), 65535u);

  TQORVANParam& small = fits.Items(0);
  // These setters check the range at the call, tried here one step outside each bound.
  EXPECT_THROW(small.SetAsSmallInt(32768), EDatabaseError);
  EXPECT_THROW(small.SetAsSmallInt(-32769), EDatabaseError);
  EXPECT_THROW(small.SetAsWord(-1), EDatabaseError);
  EXPECT_THROW(small.SetAsWord(65536), EDatabaseError);
  // A 16-bit type given a wider value through Value is refused when packed, not cut.
  TQORVANParams wide;
  // SetValue takes 40000 although a 16-bit signed type ends at 32767; the check comes with
  // packing.
  wide.CreateParam(ftSmallint, "w").SetValue(TVariant(int32_t{40000}));
  EXPECT_THROW(wide.PackParamBlock(), EDatabaseError);
}

// The three vectors run in parallel, with one entry per statement. Names follow the order of the
// markers, and lines and columns count from 1.
struct ScanCase {
  const char* Script;
  std::vector<std::string> Texts;
  std::vector<std::vector<std::string>> Names;
  std::vector<std::pair<int, int>> Starts; // line and column of each statement
};

TEST(QueryParams, ScannerSplitsScriptsIntoStatementsWithMarkers) {
  // A semicolon is dropped and the blanks after it stay with the statement it ended, so "A; B"
  // gives "A " and "B", the latter at column 4. Semicolons and colons inside quotes, brackets or
  // comments are plain text, and an unclosed quote or comment runs to the end. A lone carriage
  // return also ends a line.
  const ScanCase cases[] = {
      {"SELECT * FROM t WHERE A = :A AND B = :B\r\n",
       {"SELECT * FROM t WHERE A = ? AND B = ?\r\n"},
       {{"A", "B"}},
       {{1, 1}}},
      {"A; B", {"A ", "B"}, {{}, {}}, {{1, 1}, {1, 4}}},
      {"INSERT INTO t VALUES (:x, ':y', \":z\", [:w]) -- :c\r\n/* :d\r\n */;\r\nUPDATE t SET a = :x::n",
       {"INSERT INTO t VALUES (?, ':y', \":z\", [:w]) -- :c\r\n/* :d\r\n */\r\n", "UPDATE t SET a = ???"},
       {{"x"}, {"x", "n"}},
       {{1, 1}, {4, 1}}},
      {"SELECT :\"my name\", :[other name], :\"a\"\"b\" FROM t",
       {"SELECT ?, ?, ? FROM t"},
       {{"my name", "other name", "a\"b"}},
       {{1, 1}}},
      {"X = 'it''s; fine';\rY\n;\n\nZ",
       {"X = 'it''s; fine'\r", "Y\n\n\n", "Z"},
       {{}, {}, {}},
       {{1, 1}, {2, 1}, {5, 1}}},
      {"a = :p; ; b = :p;", {"a = ? ", " ", "b = ?"}, {{"p"}, {}, {"p"}}, {{1, 1}, {1, 9}, {1, 11}}},
      {"SELECT ':unterminated", {"SELECT ':unterminated"}, {{}}, {{1, 1}}},
      {"/* open comment :x", {"/* open comment :x"}, {{}}, {{1, 1}}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.Script);
    const std::string script = c.Script;
    TQORVANParams params;
    // One position serves the whole script: each scan resumes where the previous one stopped. Pos
    // counts from 1, hence the subtractions below.
    TSQLScanPosition position;
    for (size_t k = 0; k < c.Texts.size(); ++k) {
      // Text must remain before each further statement, so a scanner that used up the script too
      // early stops the test here; the first scan may also start at the very end.
      ASSERT_LT(static_cast<size_t>(position.Pos - 1), script.size() + (k == 0 ? 1 : 0));
      EXPECT_EQ(params.ScanSQL(script, position, true), c.Texts[k]) << "statement " << k;
      // Read after the scan, these give the start of the statement just returned, not the place
      // where the next one begins.
      EXPECT_EQ(std::make_pair(position.LastLine, position.LastColumn), c.Starts[k]) << "statement " << k;
      std::vector<std::string> names;
      // The same parameter set is reused, so this also shows that a scan replaces the names of the
      // statement before: a statement without markers leaves none.
      for (int i = 0; i < params.Count(); ++i)
        names.push_back(params.Own(i).Name());
      EXPECT_EQ(names, c.Names[k]) << "statement " << k;
    }
    // The last scan must end just past the final character, which shows that no statement is left
    // over.
    EXPECT_EQ(static_cast<size_t>(position.Pos - 1), script.size());
  }
}

} // namespace query_params_test
} // namespace qorvan::test
