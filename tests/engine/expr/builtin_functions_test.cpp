/*
 * Evaluates expressions written as text and compares the printed type and value of each result
 * with what is expected. Simple cases go through ExpectCases as pairs of expression and result,
 * read against the sample record or a changed copy of it. Tests that need the result itself call
 * Prepare, check that Error is empty, call Run and then look at the Tree. The last fixture
 * registers a host function with the shared engine hooks, so it has to take it out again after
 * each test.
 */
#include "engine/expr/builtin_functions.h"

#include "engine/core/data_engine.h"
#include "engine/core/engine_hooks.h"
#include "engine/expr/float_fault.h"
#include "tests/engine/expr/evaluator_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>

namespace qorvan::test::ev {
namespace builtin_functions_test {

// Positions count from 1, so 'azul' is found at 8 in 'Caneta azul', and a start of 0 is read as 1.
// An empty text result comes back as NULL, as when TRIM removes every character. LEFT and RIGHT
// differ on a count that is too long: LEFT('abc', 5) gives the whole text but RIGHT('abc', 5)
// gives NULL. An empty search text matches nothing, and replacing 'a' by 'a' must come to an end.
TEST(BuiltinFunctions, TextFunctions) {
  ExpectCases({
      {"UPPER(Nome)", "text 'CANETA AZUL'"},
      {"LOWER('AbC')", "text 'abc'"},
      {"SUBSTRING('abcdef' FROM 0 FOR 2)", "text 'ab'"},
      {"SUBSTRING('abcdef' FROM 3)", "text 'cdef'"},
      {"SUBSTRING('abc' FROM 5)", "NULL"},
      {"SUBSTRING('abc' FROM 2 FOR -1)", "NULL"},
      {"LEFT('abc', 5)", "text 'abc'"},
      {"LEFT('abc', -1)", "NULL"},
      {"RIGHT('abc', 5)", "NULL"},
      {"RIGHT('abc', 2)", "text 'bc'"},
      {"REPEAT('ab', 3)", "text 'ababab'"},
      {"REPEAT('ab', 0)", "NULL"},
      {"REPEAT('ab', 2000000000)", "NULL"},
      {"LEFT(Nome, 2000000000)", "NULL"},
      {"LENGTH(Nome)", "int 11"},
      {"LENGTH(Codigo)", "int 0"},
      {"POSITION('azul' IN Nome)", "int 8"},
      {"POSITION('x' IN Codigo)", "int 0"},
      {"POSITION('' IN Nome)", "int 0"},
      {"OCCURS('an' IN 'banana')", "int 2"},
      {"OCCURS('' IN 'banana')", "int 0"},
      {"REPLACE('a' WITH 'a' IN 'banana')", "text 'banana'"},
      {"REPLACE('an' WITH 'AN' IN 'banana')", "text 'bANANa'"},
      {"REPLACE('' WITH 'x' IN 'banana')", "text 'banana'"},
      {"REPLACE('banana' WITH '' IN 'banana')", "NULL"},
      {"TRIM(BOTH 'x' FROM 'xxabcxx')", "text 'abc'"},
      {"TRIM(LEADING 'x' FROM 'xxabcxx')", "text 'abcxx'"},
      {"TRIM(TRAILING 'x' FROM 'xxabcxx')", "text 'xxabc'"},
      {"TRIM(BOTH 'x' FROM 'xxx')", "NULL"},
      {"CONCAT(Nome, '!')", "text 'Caneta azul!'"},
      {"CONCAT(Codigo, 'b')", "text 'b'"},
  });
}

TEST(BuiltinFunctions, TextFunctionsReadTheStoredTextOfANullButCopyingOnesStayNull) {
  TRecord record = SampleRecord();
  // The value is flagged NULL but still has text stored behind the flag. LEFT reads that text and
  // returns 'xxa' as an ordinary value, while TRIM, RTRIM and UPPER keep the flag. LENGTH and
  // POSITION answer 0, although an 'a' is stored as the third character.
  record["Codigo"] = Null(dtString, "xxabxx ");
  ExpectCases(
      {
          {"TRIM(BOTH 'x' FROM Codigo)", "NULL"},
          {"TRIM(LEADING 'x' FROM Codigo)", "NULL"},
          {"RTRIM(Codigo)", "NULL"},
          {"UPPER(Codigo)", "NULL"},
          {"LENGTH(Codigo)", "int 0"},
          {"POSITION('a' IN Codigo)", "int 0"},
          {"LEFT(Codigo, 3)", "text 'xxa'"},
      },
      record);
}

// The expected type matters as much as the number: ABS keeps the type of its argument, while
// CEILING and FLOOR of a float give a large integer. ROUND takes halves away from zero, TRUNCATE
// cuts toward zero and MOD keeps the sign of the dividend, so MOD(-7, 2) is -1. ABS of the lowest
// 32-bit integer stays negative because its positive counterpart does not fit. Results without a
// value, such as LOG(0), MOD(7, 0) or an EXP that overflows, are NULL.
TEST(BuiltinFunctions, NumericFunctions) {
  ExpectCases({
      {"ABS(Pequeno)", "small 3"},
      {"ABS(-5)", "int 5"},
      {"ABS(Grande - 10000000000)", "large 5000000000"},
      {"ABS(-Preco)", "float 2.5"},
      {"ABS(Peso)", "NULL"},
      {"ROUND(2.5)", "float 3"},
      {"ROUND(-2.5)", "float -3"},
      {"ROUND(Qtd, 2)", "int 7"},
      {"ROUND(2.567, 2)", "float 2.57"},
      {"ROUND(2.567, Pequeno)", "float 2.567"}, // -3 reads as the byte 253, capped at 20
      {"TRUNCATE(2.567, 2)", "float 2.56"},
      {"TRUNCATE(-2.567, 2)", "float -2.56"},
      {"TRUNCATE(2.567, 30)", "float 2.567"},
      {"ABS(-2147483647 - 1)", "int -2147483648"},
      {"ABS(Palavra)", "word 10"},
      {"MOD(-7, 2)", "int -1"},
      {"MOD(7, 0)", "NULL"},
      {"SIGN(-Preco)", "int -1"},
      {"SIGN(0)", "int 0"},
      {"CEILING(2.1)", "large 3"},
      {"CEILING(-2.1)", "large -2"},
      {"FLOOR(-2.1)", "large -3"},
      {"FLOOR(2.9)", "large 2"},
      {"SQRT(16)", "float 4"},
      {"POWER(2, 10)", "float 1024"},
      {"POWER(Peso, 2)", "NULL"},
      {"LOG(0)", "NULL"},
      {"LOG10(1000)", "float 3"},
      {"LOG(-1)", "NULL"},
      {"EXP(100000)", "NULL"},
      {"EXP(0)", "float 1"},
      {"ACOS(2)", "NULL"},
      {"ASIN(1) * 2 = PI()", "bool 1"},
      {"ACOS(1)", "float 0"},
      {"COT(0)", "NULL"},
      {"DEGREES(PI())", "float 180"},
      {"RADIANS(180) = PI()", "bool 1"},
      {"PI()", "float 3.14159265358979"},
      {"ATAN2(1, 1) * 4 = PI()", "bool 1"},
      {"RAND(1)", "float 0"},
      {"RAND(CAST(Peso AS INTEGER)) < 1", "bool 1"},
  });
}

// The number after the slash is the scale of the result, and the value is printed with four
// decimals whatever the scale is. ROUND(-Valor, 1) turns -1.23 into -1.2000 and keeps the scale 2.
TEST(BuiltinFunctions, BcdFunctionsWorkInCurrencyUnits) {
  ExpectCases({
      {"ABS(-Valor)", "bcd 1.2300/2"},
      {"ROUND(CAST(2.5 AS DECIMAL(10, 2)))", "bcd 3.0000/2"},
      {"ROUND(CAST(-2.5 AS DECIMAL(10, 2)))", "bcd -3.0000/2"},
      {"ROUND(CAST(1.2345 AS DECIMAL(10, 4)), 3)", "bcd 1.2350/4"}, // halves away from zero
      {"ROUND(CAST(-1.2345 AS DECIMAL(10, 4)), 3)", "bcd -1.2350/4"},
      {"ROUND(CAST(1.2345 AS DECIMAL(10, 4)), 9)", "bcd 1.2345/4"},    // capped at 4 digits
      {"ROUND(CAST(1.2345 AS DECIMAL(10, 4)), (-1))", "bcd 1.2345/4"}, // 255, capped at 4
      {"TRUNCATE(CAST(1.2399 AS DECIMAL(10, 4)), 2)", "bcd 1.2300/4"},
      {"TRUNCATE(CAST(-1.2399 AS DECIMAL(10, 4)), 2)", "bcd -1.2300/4"},
      {"TRUNCATE(CAST(-1.9999 AS DECIMAL(10, 4)))", "bcd -1.0000/4"},
      {"ROUND(-Valor, 1)", "bcd -1.2000/2"},
      {"ABS(CAST(NULL AS DECIMAL(10, 2)))", "NULL"},
      {"ROUND(CAST(NULL AS DECIMAL(10, 2)), 1)", "NULL"},
  });
}

TEST(BuiltinFunctions, BcdResultsOfAbsAndRoundTakeTheResultsScaleAndTruncateTheArguments) {
  TRecord record = SampleRecord();
  // Stores -1.2399 with scale 4 in a column that declares 2. ABS and ROUND bring the value to the
  // declared scale, giving 1.2400/2 and -1.2400/2. TRUNCATE works on the scale the value came with
  // and gives -1.2390/4.
  record["Valor"] = Bcd(-12399, 4); // the column declares 2 decimals
  ExpectCases(
      {
          {"ABS(Valor)", "bcd 1.2400/2"},
          {"ROUND(Valor, 4)", "bcd -1.2400/2"},
          {"TRUNCATE(Valor, 3)", "bcd -1.2390/4"},
      },
      record);
}

TEST(BuiltinFunctions, FloatingPointFaultsWithoutANullRuleReachTheCaller) {
  for (const char* text : {"SQRT(-1)", "POWER(0, -1)", "POWER(-8, 0.5)"}) {
    TEvaluation evaluation = Prepare(text);
    // Preparing must succeed, which shows that the fault belongs to the evaluation. These
    // functions have no rule that turns the fault into NULL, so Run lets it through.
    ASSERT_EQ(evaluation.Error, "") << text;
    EXPECT_THROW(evaluation.Run(SampleRecord()), EFloatingPointFault) << text;
  }
}

// The date 2024-03-10 is a Sunday and gives 7, so weeks start on Monday, and its day of the year
// is 31 + 29 + 10 = 70. Momento falls on December 31 of that year and already belongs to week 1 of
// the next. Subtracting dates gives milliseconds: 25657200000 is 296 days and 23 hours. Parts that
// a value does not have are 0, such as the year of a time, while a NULL argument gives NULL.
TEST(BuiltinFunctions, DateTimeFunctions) {
  ExpectCases({
      {"EXTRACT(YEAR FROM Data)", "int 2024"},
      {"EXTRACT(MONTH FROM Data)", "int 3"},
      {"EXTRACT(DAY FROM Data)", "int 10"},
      {"EXTRACT(DAYOFWEEK FROM Data)", "int 7"},
      {"EXTRACT(DAYOFYEAR FROM Data)", "int 70"},
      {"EXTRACT(WEEK FROM Data)", "int 10"},
      {"EXTRACT(HOUR FROM Data)", "int 0"},
      {"EXTRACT(HOUR FROM Hora)", "int 13"},
      {"EXTRACT(MINUTE FROM Hora)", "int 45"},
      {"EXTRACT(SECOND FROM Hora)", "int 30"},
      {"EXTRACT(MSECOND FROM Hora)", "int 250"},
      {"EXTRACT(YEAR FROM Hora)", "int 0"},
      {"EXTRACT(WEEK FROM Momento)", "int 1"},
      {"EXTRACT(HOUR FROM Momento)", "int 23"},
      {"EXTRACT(DAY FROM Momento)", "int 31"},
      {"EXTRACT(YEAR FROM CAST(NULL AS DATE))", "NULL"},
      {"Momento - Data", "float 25657200000"},
      // 2 years of 365 days, 3 days, 4 hours, 5 minutes, 6 seconds and 789 milliseconds
      {"YEARSFROMMSECS(63345906789)", "int 2"},
      {"DAYSFROMMSECS(63345906789)", "int 3"},
      {"HOURSFROMMSECS(63345906789)", "int 4"},
      {"MINSFROMMSECS(63345906789)", "int 5"},
      {"SECSFROMMSECS(63345906789)", "int 6"},
      {"MSECSFROMMSECS(63345906789)", "int 789"},
      {"MSECSFROMMSECS(1999.9)", "int 999"}, // a float is cut toward zero
      {"SECSFROMMSECS(1999.9)", "int 1"},
      {"MSECSFROMMSECS(Valor * 1000)", "int 230"},
      {"DAYSFROMMSECS(Grande)", "int 57"},
      {"HOURSFROMMSECS(Peso)", "NULL"},
      {"Hora + 86400000 - Hora", "int 86400000"},
  });
}

// The local wall clock as a day number, milliseconds since midnight and a timestamp.
struct TClockReading {
  int32_t Day = 0;
  int32_t MSecs = 0;
  double Stamp = 0;
};

TClockReading ReadLocalClock() {
  // Cut to whole milliseconds once, so the seconds and the milliseconds below come from the same
  // instant.
  const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  TClockReading reading;
  // The C library counts years from 1900 and months from 0, so both are shifted before the
  // conversion.
  reading.Day = DateToDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // 13:45:30.250 becomes ((13 * 60 + 45) * 60 + 30) * 1000 + 250 = 49530250. The milliseconds can
  // come from the epoch count because the local time differs from it by whole seconds.
  reading.MSecs = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
                  static_cast<int32_t>(now.time_since_epoch().count() % 1000);
  // Multiplied as a double, since a 32-bit product would overflow after 24 days.
  reading.Stamp = reading.Day * 86400000.0 + reading.MSecs;
  return reading;
}

TEST(BuiltinFunctions, CurrentDateTimeAndGuidComeFromTheClockAndAreFreshEachTime) {
  // Prepared before the clock is first read. A value fixed while preparing could then fall before
  // the lower bound.
  TEvaluation date = Prepare("CURRENT_DATE");
  TEvaluation time = Prepare("CURRENT_TIME()");
  TEvaluation stamp = Prepare("CURRENT_TIMESTAMP");
  TEvaluation guid = Prepare("CURRENT_GUID");
  for (TEvaluation* evaluation : {&date, &time, &stamp, &guid})
    ASSERT_EQ(evaluation->Error, "");

  // The three evaluations run between two readings of the same clock, so each result must lie
  // between them. This needs no tolerance and does not depend on how slow the machine is.
  const TClockReading before = ReadLocalClock();
  for (TEvaluation* evaluation : {&date, &time, &stamp})
    evaluation->Run(SampleRecord());
  const TClockReading after = ReadLocalClock();

  ASSERT_EQ(date.Tree->DataType, dtDate);
  ASSERT_FALSE(date.Tree->IsNull);
  const int32_t day = GetInt32(date.Tree->Value());
  EXPECT_GE(day, before.Day);
  EXPECT_LE(day, after.Day);

  ASSERT_EQ(stamp.Tree->DataType, dtTimeStamp);
  const double ms = GetDouble(stamp.Tree->Value());
  EXPECT_GE(ms, before.Stamp);
  EXPECT_LE(ms, after.Stamp);

  ASSERT_EQ(time.Tree->DataType, dtTime);
  const int32_t msecs = GetInt32(time.Tree->Value());
  EXPECT_GE(msecs, 0);
  EXPECT_LT(msecs, 86400000);
  if (before.Day == after.Day) { // across midnight the clock starts again at 0
    EXPECT_GE(msecs, before.MSecs);
    EXPECT_LE(msecs, after.MSecs);
  }

  // Braces around groups of 8, 4, 4, 4 and 12 hexadecimal digits, in capitals only.
  const std::regex shape("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  guid.Run(SampleRecord());
  const std::string first = Describe(*guid.Tree);
  // Runs the same prepared tree again, so a GUID kept from the first run would show up as two
  // equal texts.
  guid.Run(SampleRecord());
  const std::string second = Describe(*guid.Tree);
  ASSERT_EQ(first.substr(0, 6), "text '");
  // Describe puts text ' in front, which is 6 characters, and a quote behind. Starting at 6 and
  // taking 7 fewer than the size leaves the GUID alone.
  EXPECT_TRUE(std::regex_match(first.substr(6, first.size() - 7), shape)) << first;
  EXPECT_TRUE(std::regex_match(second.substr(6, second.size() - 7), shape)) << second;
  EXPECT_NE(first, second);
}

// IFNULL takes three arguments and picks the second when the first is NULL, otherwise the third.
// COALESCE(Peso, Qtd) gives the 7 of an integer column as a float, so the result type comes from
// both arguments and not from the one chosen. A CASE without a match and without ELSE is NULL. A
// CAST of text that is no number gives NULL, a float is cut to its whole part and a text is cut to
// the new length.
TEST(BuiltinFunctions, ConditionalFunctionsAndCast) {
  ExpectCases({
      {"IFNULL(NULL, 1, 2)", "int 1"},
      {"IFNULL(5, 1, 2)", "int 2"},
      {"IF(Qtd > 5, 'muito', 'pouco')", "text 'muito'"},
      {"IF(Qtd > 50, 'muito', 'pouco')", "text 'pouco'"},
      {"COALESCE(Peso, Qtd)", "float 7"},
      {"NULLIF(Qtd, 7)", "NULL"},
      {"NULLIF(Qtd, 8)", "int 7"},
      {"NULLIF(Peso, 1)", "NULL"}, // a NULL first argument is copied with its flag
      {"CASE WHEN Qtd = 1 THEN 'um' WHEN Qtd = 7 THEN 'sete' ELSE 'outro' END", "text 'sete'"},
      {"CASE WHEN Qtd = 1 THEN 'um' END", "NULL"},
      {"CASE Qtd WHEN 7 THEN 70 ELSE 0 END", "int 70"},
      {"CAST('abc' AS INTEGER)", "NULL"},
      {"CAST('42' AS INTEGER)", "int 42"},
      {"CAST(Qtd AS VARCHAR(10))", "text '7'"},
      {"CAST(Preco AS INTEGER)", "int 2"},
      {"CAST(Nome AS VARCHAR(3))", "text 'Can'"},
      {"CAST(Data AS VARCHAR(20))", "text '2024-03-10'"},
      {"CAST(Peso AS VARCHAR(10))", "NULL"},
  });
}

TEST(BuiltinFunctions, ANullConditionCountsByItsStoredValue) {
  TRecord record = SampleRecord();
  // The flag says NULL while the stored value is true. Both conditions go by the stored value and
  // take the true branch, where treating NULL as false would give 'nao' and 2.
  record["Ativo"] = NullWith(Bool(true));
  ExpectCases(
      {
          {"IF(Ativo, 'sim', 'nao')", "text 'sim'"},
          {"CASE WHEN Ativo THEN 1 ELSE 2 END", "int 1"},
      },
      record);
}

TEST(BuiltinFunctions, CoalesceOfNullsIsNullWithAZeroedValue) {
  TEvaluation evaluation = Prepare("COALESCE(Peso, Peso)");
  ASSERT_EQ(evaluation.Error, "");
  // Leaves a value in the result before the run. The 0 read afterwards proves that the run cleared
  // it and did not merely set the flag.
  PutDouble(evaluation.Tree->Value(), 99);
  evaluation.Run(SampleRecord());
  EXPECT_TRUE(evaluation.Tree->IsNull);
  EXPECT_EQ(GetDouble(evaluation.Tree->Value()), 0);
}

TEST(BuiltinFunctions, CastOfBlobsCopiesBytes) {
  auto memo = ResultToken(dtBlob);
  memo->SubType = stMemo;
  // In memory the low byte comes first, so the integer is stored as 61 62 63 00, which reads as
  // 'abc' and its terminator.
  CastExpTokenValue(*memo, *Const(Int(0x00636261)));
  EXPECT_EQ(memo->DataSize(), 5); // four bytes and the memo's terminator
  EXPECT_EQ(Describe(*memo), "text 'abc'");

  auto text = ResultToken(dtString);
  // The size includes the terminator, so 3 bytes hold two characters and 'xyz' is cut to 'xy'.
  text->SetDataSize(3);
  CastExpTokenValue(*text, *Const(Memo("xyz")));
  EXPECT_EQ(Describe(*text), "text 'xy'");

  auto boolean = ResultToken(dtBoolean);
  // A number that is not zero becomes exactly 1, not a copy of its low byte 5.
  CastExpTokenValue(*boolean, *Const(Int(5)));
  EXPECT_EQ(Describe(*boolean), "bool 1");
}

} // namespace builtin_functions_test
} // namespace qorvan::test::ev

namespace qorvan::test::ev {
namespace builtin_functions_test {

// Registers DOBRO(text, integer) → integer with the engine for one test and removes it after.
class CustomFunctionTest : public ::testing::Test {
protected:
  // What the host function does when called: Answer returns twice the integer argument, NoValue
  // leaves the result empty and Raise throws. The callback looks at Mode on each call, so a test
  // can switch between two evaluations.
  enum class THostMode { Answer, NoValue, Raise };
  THostMode Mode = THostMode::Answer;
  std::vector<uint8_t> Record;
  std::vector<TFieldDefinition> Params;
  std::string CalledName;

  // Both callbacks are set first and the definitions are loaded last, so that the engine finds
  // DOBRO when it asks for the list.
  void SetUp() override {
    TEngineHooks& hooks = DataEngine().Hooks();
    hooks.SetGetCustomFunctionsCallback([] {
      TFunctionDefinition definition;
      definition.FunctionName = "Dobro";
      definition.ResultType = dtInteger;
      definition.ParamCount = 2;
      definition.ParamDefinitions[0] = {dtString, 0};
      definition.ParamDefinitions[1] = {dtInteger, 0};
      return std::vector<TFunctionDefinition>{definition};
    });
    hooks.SetCustomFunctionCallback([this](const std::string& name, uint16_t count,
                                           const TFieldDefinition* params, const uint8_t* record, uint8_t,
                                           uint8_t, std::vector<uint8_t>& result) {
      // The name, the parameters and the record are copied before Mode is considered, so a test
      // can inspect them after a call that gave no value or threw.
      CalledName = name;
      Params.assign(params, params + count);
      // Each parameter takes one flag byte and then its data, so the record is as long as the sum
      // of DataSize + 1. The callback is given no length, which is why it is worked out here.
      size_t size = 0;
      for (uint16_t i = 0; i < count; ++i)
        size += params[i].DataSize + 1u;
      Record.assign(record, record + size);
      if (Mode == THostMode::Raise)
        throw std::runtime_error("host failure");
      if (Mode == THostMode::Answer) {
        result.resize(4);
        // Offset points to the flag byte of the second parameter, and the + 1 steps over it to the
        // integer.
        PutInt32(result.data(), 2 * GetInt32(record + params[1].Offset + 1));
      }
    });
    hooks.LoadFunctionDefinitions();
  }
  // The custom function callback holds a pointer to this fixture, and the hooks belong to the
  // engine and outlive the test. Both callbacks are removed before the loaded definitions are
  // freed.
  void TearDown() override {
    TEngineHooks& hooks = DataEngine().Hooks();
    hooks.SetCustomFunctionCallback(nullptr);
    hooks.SetGetCustomFunctionsCallback(nullptr);
    hooks.FreeFunctionDefinitions();
  }
};

TEST_F(CustomFunctionTest, ArgumentsReachTheHostAsARecordAndItsAnswerBecomesTheValue) {
  // Qtd is 7, so the host answers 14. The function is registered as Dobro and called as dobro, yet
  // the host is given the name in capitals.
  EXPECT_EQ(EvaluateText("dobro('ab  ', Qtd)"), "int 14");
  EXPECT_EQ(CalledName, "DOBRO");
  ASSERT_EQ(Params.size(), 2u);
  // A parameter that is no plain column is named Param_ and its position. A column gives table,
  // column and position joined by underscores, and the table part is empty here.
  EXPECT_EQ(Params[0].FieldName, "Param_1");
  EXPECT_EQ(Params[1].FieldName, "_Qtd_2");
  EXPECT_EQ(Params[0].Offset, 0);
  EXPECT_EQ(Record[0], 1);                                                 // not NULL
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Record[1])), "ab"); // trailing blanks removed
  EXPECT_EQ(Params[1].Offset, Params[0].DataSize + 1);
  EXPECT_EQ(Record[Params[1].Offset], 1);
}

TEST_F(CustomFunctionTest, ColumnParametersTakeTheTableNameOnlyWhenTheCallHasADataSource) {
  TFakeRecordSource source;
  TEvaluation evaluation = Prepare("DOBRO(Nome, P.Qtd)");
  ASSERT_EQ(evaluation.Error, "");
  // A data source on the argument alone does not change the name, which keeps the prefix written
  // in the expression. Only the one set on the call itself, further down, brings in the table
  // name.
  evaluation.Tree->GetArgumentExpToken(1)->DataSource = &source;
  evaluation.Run(SampleRecord());
  ASSERT_EQ(Params.size(), 2u);
  EXPECT_EQ(Params[0].FieldName, "_Nome_1");
  EXPECT_EQ(Params[1].FieldName, "P_Qtd_2");

  evaluation.Tree->DataSource = &source;
  evaluation.Run(SampleRecord());
  EXPECT_EQ(Params[1].FieldName, "Produtos_Qtd_2");
  EXPECT_EQ(Describe(*evaluation.Tree), "int 14");

  // With 70 letters the table name alone fills the limit, so the column and the position are cut
  // off as well.
  source.TableName = std::string(70, 'T');
  evaluation.Run(SampleRecord());
  EXPECT_EQ(Params[1].FieldName, std::string(60, 'T')); // cut to 60 characters
}

TEST_F(CustomFunctionTest, FixedCharKeepsItsBlanksAndNullArgumentsArriveFlaggedNull) {
  TRecord record = SampleRecord();
  // Three blanks in a fixed-length column arrive as a value that is not NULL and keeps its blanks.
  // A literal of three blanks is flagged NULL instead, as the last test shows.
  record["Codigo"] = Txt("   ");
  EXPECT_EQ(EvaluateText("DOBRO(Codigo, Qtd)", record), "int 14");
  EXPECT_EQ(Record[0], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Record[1])), "   ");

  // The integer arrives with the flag 0 and the value 0. The host ignores the flag and answers 2 *
  // 0, so the result is int 0: a NULL argument does not make the call NULL by itself.
  EXPECT_EQ(EvaluateText("DOBRO(Nome, CAST(Peso AS INTEGER))"), "int 0");
  EXPECT_EQ(Record[0], 1);
  EXPECT_EQ(Record[Params[1].Offset], 0);
}

TEST_F(CustomFunctionTest, BlankTextArrivesAsNullAndAFailingHostGivesNull) {
  EXPECT_EQ(EvaluateText("DOBRO('   ', Qtd)"), "int 14");
  EXPECT_EQ(Record[0], 0); // a text of blanks is handed on as NULL
  // An empty result means NULL, so a host can answer NULL without raising an error.
  Mode = THostMode::NoValue;
  EXPECT_EQ(EvaluateText("DOBRO('a', Qtd)"), "NULL");
  // The exception thrown by the host does not leave the evaluation. It ends as a NULL result, the
  // same as no answer.
  Mode = THostMode::Raise;
  EXPECT_EQ(EvaluateText("DOBRO('a', Qtd)"), "NULL");
}

} // namespace builtin_functions_test
} // namespace qorvan::test::ev
