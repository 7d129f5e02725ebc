// The engine component as its callers see it: its properties and operations are the one engine's,
// the sessions it opens, its literal texts; and the typed reads of parameters of every stored type.

#include "engine/components/query_params.h"
#include "engine/runtime/convert_error.h"
#include "engine/runtime/date_time.h"
#include "platform/data/db_error.h"
#include "tests/engine/components/components_fixture.h"
#include "tests/support/error_capture.h"

#include <cmath>
#include <functional>
#include <stdexcept>

namespace qorvan::test {
namespace engine_component_face_test {

using EngineComponentFace = ComponentsTest;

// Two component objects stand side by side; a value set or a session opened through one is read
// through the other or through the instance itself. Values changed on the way are put back, since
// the engine outlives the component.
TEST_F(EngineComponentFace, EveryEngineComponentIsTheOneEngine) {
  TQORVANEngine second;
  ASSERT_TRUE(Engine().Active()); // the open database activated it
  EXPECT_TRUE(second.Active());
  second.SetFilterRecordCounts(false);
  EXPECT_FALSE(EngineInstance().FilterRecordCounts);
  EXPECT_FALSE(Engine().FilterRecordCounts());
  second.SetFilterRecordCounts(true);
  // Reads a value that was never set through this component, which shows that it keeps no copy of
  // its own.
  EXPECT_EQ(second.LockSetting(TQORVANEngineInstance::lsReadWait), 1); // the fixture's short waits
  EXPECT_EQ(second.Extension(TQORVANEngineInstance::exIndex), ".idx");
  // The buffer size cannot change while the engine runs; the refusal leaves the old 32768 in
  // place.
  EXPECT_EQ(ErrorMessageOf([&] { second.SetMaxTableDataBufferSize(65536); }),
            "Cannot perform this operation when the engine is active");
  EXPECT_EQ(second.MaxTableDataBufferSize(), 32768);

  // Sessions: the registry is the engine's; OpenSession finds or makes a session and activates it.
  const int sessions = second.GetSessionCount();
  TQORVANSession& opened = second.OpenSession("Aberta");
  EXPECT_TRUE(opened.Active());
  EXPECT_EQ(opened.SessionName(), "Aberta");
  EXPECT_EQ(Engine().GetSessionCount(), sessions + 1);
  // Session names are compared without regard to case, so both lookups give the same object, not
  // an equal one.
  EXPECT_EQ(Engine().FindSession("ABERTA"), &opened);
  EXPECT_EQ(&Engine().GetSessionByName("aberta"), &opened);
  // A new session is added at the end of the registry, which makes its index count - 1.
  EXPECT_EQ(Engine().GetSession(Engine().GetSessionCount() - 1), &opened);
  const std::vector<std::string> names = second.GetSessionNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "Aberta"), names.end());
  // Closing a session leaves it registered: opening the name again gives the same object, active
  // once more, and the count does not grow.
  opened.SetActive(false);
  EXPECT_EQ(&Engine().OpenSession("aberta"), &opened);
  EXPECT_TRUE(opened.Active());
  EXPECT_EQ(Engine().GetSessionCount(), sessions + 1);
  // The empty name stands for the default session and makes no new one.
  EXPECT_EQ(&Engine().OpenSession(""), &DefaultSession());
  EXPECT_EQ(ErrorMessageOf([&] { Engine().GetSessionByName("Nenhuma"); }),
            "Session name 'Nenhuma' is not valid");
  opened.SetActive(false);

  // Automatic numbers are the engine's: what one component takes, the other sees taken.
  const int number = second.AcquireSessionNumber();
  EXPECT_EQ(Engine().AcquireSessionNumber(), number + 1);
  Engine().ReleaseSessionNumber(number + 1);
  second.ReleaseSessionNumber(number);
  EXPECT_EQ(Engine().AcquireSessionNumber(), number);
  Engine().ReleaseSessionNumber(number);

  // Word lists and locales.
  std::vector<std::string> stopWords;
  std::string space, include;
  second.GetDefaultTextIndexParams(stopWords, space, include);
  EXPECT_EQ(stopWords.size(), 22u);
  TQORVANStringList words;
  // With occurrences asked for, the object beside each word is its count: papel stands twice in
  // the text, so the list has two entries and papel carries 2.
  second.BuildWordList("estoque", "Obs", "papel sulfite, papel", words, space, include, true, false);
  ASSERT_EQ(words.Count(), 2);
  EXPECT_EQ(words[0], "papel");
  EXPECT_EQ(words.Objects(0), 2);
  // The last entry is used as a sample, because the list of locales is not the same everywhere;
  // constant and ID must convert into each other.
  const auto locales = second.GetLocaleNames();
  ASSERT_FALSE(locales.empty());
  EXPECT_TRUE(second.IsValidLocale(locales.back().second));
  EXPECT_TRUE(second.IsValidLocaleConstant(locales.back().first));
  EXPECT_EQ(second.ConvertLocaleConstantToID(locales.back().first), locales.back().second);
  EXPECT_EQ(second.ConvertIDToLocaleConstant(locales.back().second), locales.back().first);

  // Server administration needs an active engine.
  database.reset();
  // The fixture's database goes first, then the engine is switched off through one component for
  // both.
  second.SetActive(false);
  std::vector<std::string> users;
  EXPECT_EQ(ErrorMessageOf([&] { second.GetServerUserNames(users); }),
            "Cannot perform this operation when the engine is not active");
  EXPECT_EQ(ErrorMessageOf([&] { second.GetServerLogCount(); }),
            "Cannot perform this operation when the engine is not active");
  // Off, the engine takes the setting but raises 100 to its minimum of 8192; the next line
  // restores the usual size.
  second.SetMaxTableDataBufferSize(100);
  EXPECT_EQ(Engine().MaxTableDataBufferSize(), 8192);
  second.SetMaxTableDataBufferSize(32768);
  // Functions assigned are copied into the engine's own collection.
  TQORVANFunctions functions;
  functions.CreateFunction(platform::ftInteger, "Dobro").CreateFunctionParam(platform::ftInteger);
  second.SetFunctions(functions);
  // The source collection is emptied after the assignment, so whatever the engine still lists must
  // be its own copy.
  functions.Clear();
  ASSERT_EQ(Engine().Functions().Count(), 1);
  EXPECT_EQ(Engine().Functions().Items(0).Name(), "Dobro");
  EXPECT_EQ(Engine().Functions().Items(0).Params().size(), 1u);
  // Leaves the shared engine without the function.
  Engine().Functions().Clear();
}

// These forms do not depend on the user's format: the decimal mark is a point and dates run from
// year to day.
TEST(EngineLiteralTexts, WriteAndReadTheEngineForms) {
  const TDateTime day = EncodeDate(2024, 3, 5);
  // A TDateTime counts days: 0.75 is 18:00, and 1/86400 adds one second, giving 18:00:01 or
  // 06:00:01 PM.
  const TDateTime evening = day + 0.75 + 1.0 / 86400;
  struct Case {
    std::string written, expected;
  };
  // A quote inside the text is doubled, and control characters leave the quotes as #13 and #10
  // joined by plus signs. Currency is an integer scaled by 10000, so 44300 is written 4.43.
  const Case written[] = {
      {TQORVANEngine::QuotedSQLStr("d'água"), "'d''água'"},
      {TQORVANEngine::QuotedSQLStr("ab\r\ncd"), "'ab'+#13+#10+'cd'"},
      {TQORVANEngine::QuotedSQLStr(""), "''"},
      {TQORVANEngine::DateToAnsiStr(day), "2024-03-05"},
      {TQORVANEngine::TimeToAnsiStr(evening, true), "18:00:01"},
      {TQORVANEngine::TimeToAnsiStr(evening, false), "06:00:01 PM"},
      {TQORVANEngine::DateTimeToAnsiStr(evening, true), "2024-03-05 18:00:01"},
      {TQORVANEngine::BooleanToAnsiStr(true), "True"},
      {TQORVANEngine::FloatToAnsiStr(4.43), "4.43"},
      {TQORVANEngine::CurrToAnsiStr(44300), "4.43"},
  };
  for (const Case& c : written)
    EXPECT_EQ(c.written, c.expected);
  EXPECT_EQ(TQORVANEngine::AnsiStrToDate("2024-03-05"), day);
  // Times are binary fractions of a day, hence a tolerance, here under a tenth of a millisecond,
  // in place of equality.
  EXPECT_NEAR(TQORVANEngine::AnsiStrToTime("06:00:01 PM"), 0.75 + 1.0 / 86400, 1e-9);
  EXPECT_NEAR(TQORVANEngine::AnsiStrToDateTime("2024-03-05 18:00:01"), evening, 1e-9);
  EXPECT_FALSE(TQORVANEngine::AnsiStrToBoolean("false"));
  EXPECT_EQ(TQORVANEngine::AnsiStrToFloat("4.43"), 4.43);
  EXPECT_EQ(TQORVANEngine::AnsiStrToCurr("4.43"), 44300);
  // The readers refuse what is not the engine's form, with the text they were given.
  const std::pair<std::function<void()>, std::string> refused[] = {
      {[] { TQORVANEngine::AnsiStrToDate("05/03/2024"); }, "'05/03/2024' is not a valid date"},
      {[] { TQORVANEngine::AnsiStrToTime("meio-dia"); }, "'meio-dia' is not a valid time"},
      {[] { TQORVANEngine::AnsiStrToDateTime("2024-03-05 x"); },
       "'2024-03-05 x' is not a valid date and time"},
      {[] { TQORVANEngine::AnsiStrToBoolean("sim"); }, "'sim' is not a valid boolean"},
      {[] { TQORVANEngine::AnsiStrToFloat("4,4x"); }, "'4,4x' is not a valid floating point value"},
      {[] { TQORVANEngine::AnsiStrToCurr("R$ 1"); }, "'R$ 1' is not a valid floating point value"},
  };
  // The call runs twice: once to compare its message, once to check the type of the exception.
  for (const auto& [call, message] : refused) {
    EXPECT_EQ(ErrorMessageOf(call), message);
    EXPECT_THROW(call(), EConvertError) << message;
  }
}

// One parameter is reused for every stored type, so each store also has to replace the type and
// value of the one before.
TEST(ParamTypedReads, EveryStoredTypeReadsBackThroughEveryReader) {
  TQORVANParams params(nullptr);
  const TDateTime moment = EncodeDate(2024, 3, 5) + 0.5;
  TQORVANParam& p = params.CreateParam(platform::ftUnknown, "P");
  // One row stores a value through one setter and lists what the readers must then give.
  struct Case {
    std::string stored;
    std::function<void()> store;
    std::string asString; // numbers in the user's format
    int32_t asInteger;    // also AsSmallInt and AsWord
    // Scaled by 10000, as currency is: the integer 7 reads as 70000.
    TCurrency asBCD;
  };
  // The fractions differ by reader: 12,3456 becomes the integer 12, while 1,5 is rounded to 2.
  // Both are written with a decimal comma, unlike the engine's literal forms.
  const Case cases[] = {
      {"smallint", [&] { p.SetAsSmallInt(-2); }, "-2", -2, -20000},
      {"word", [&] { p.SetAsWord(65535); }, "65535", 65535, 655350000},
      {"integer", [&] { p.SetAsInteger(7); }, "7", 7, 70000},
      {"BCD", [&] { p.SetAsBCD(123456); }, "12,3456", 12, 123456},
      {"currency", [&] { p.SetAsCurrency(15000); }, "1,5", 2, 15000},
      {"text", [&] { p.SetAsString("42"); }, "42", 42, 420000},
      {"memo", [&] { p.SetAsMemo("17"); }, "17", 17, 170000},
      {"blob", [&] { p.SetAsBlob("8"); }, "8", 8, 80000},
      {"text only", [&] { p.SetText("9"); }, "9", 9, 90000},
  };
  for (const Case& c : cases) {
    c.store();
    EXPECT_EQ(p.AsString(), c.asString) << c.stored;
    EXPECT_EQ(p.Text(), c.asString) << c.stored;
    EXPECT_EQ(p.AsMemo(), c.asString) << c.stored;
    EXPECT_EQ(p.AsBlob(), c.asString) << c.stored;
    EXPECT_EQ(p.AsInteger(), c.asInteger) << c.stored;
    // The small readers do not cut the value to 16 bits: 65535 must come back as 65535 here and
    // not as -1, and AsWord below gives -2 for -2.
    EXPECT_EQ(p.AsSmallInt(), c.asInteger) << c.stored;
    EXPECT_EQ(p.AsWord(), c.asInteger) << c.stored;
    EXPECT_EQ(p.AsBCD(), c.asBCD) << c.stored;
  }
  // Dates and times read the whole date-time value through each of the three readers.
  for (const auto& store : std::vector<std::function<void()>>{
           [&] { p.SetAsDate(moment); }, [&] { p.SetAsTime(moment); }, [&] { p.SetAsDateTime(moment); }}) {
    // The moment is noon of a day, so storing it as a date must not drop the time, nor storing it
    // as a time the date.
    store();
    EXPECT_EQ(p.AsDate(), moment);
    EXPECT_EQ(p.AsTime(), moment);
    EXPECT_EQ(p.AsDateTime(), moment);
  }
  EXPECT_EQ(p.DataType(), platform::ftDateTime);
  // A BLOB keeps its raw bytes.
  p.SetAsBlob(std::string("\x00\xFF\x01", 3));
  // The length 3 is given explicitly, because the first byte is zero and would otherwise end the
  // string at once.
  EXPECT_EQ(p.AsBlob(), std::string("\x00\xFF\x01", 3));
  // Text keeps a type already set.
  p.SetAsInteger(1);
  // The text 5 is taken into the integer type set just before, so the number readers still work on
  // it.
  p.SetText("5");
  EXPECT_EQ(p.DataType(), platform::ftInteger);
  EXPECT_EQ(p.AsWord(), 5);
  p.SetAsBoolean(true);
  EXPECT_EQ(p.Text(), "True");

  // NULL reads as zero, the empty text and the zero date.
  p.Clear();
  // No reader throws on NULL; a caller who must tell NULL from zero cannot do so by these values.
  EXPECT_EQ(p.AsSmallInt(), 0);
  EXPECT_EQ(p.AsWord(), 0);
  EXPECT_EQ(p.AsBCD(), 0);
  EXPECT_EQ(p.AsMemo(), "");
  EXPECT_EQ(p.AsBlob(), "");
  EXPECT_EQ(p.Text(), "");
  EXPECT_EQ(p.AsDate(), 0.0);
  EXPECT_EQ(p.AsTime(), 0.0);

  // Values that are not numbers or dates are refused by those readers.
  p.SetAsString("abc");
  // Only the calls matter here, so each reader is wrapped and has to end in some error message.
  for (const auto& read :
       std::vector<std::function<void()>>{[&] { p.AsSmallInt(); }, [&] { p.AsWord(); }, [&] { p.AsBCD(); },
                                          [&] { p.AsDate(); }, [&] { p.AsTime(); }})
    EXPECT_NE(ErrorMessageOf(read), "(no error)");
  // The failed reads leave the stored text as it was.
  EXPECT_EQ(p.AsMemo(), "abc");
}

} // namespace engine_component_face_test
} // namespace qorvan::test
