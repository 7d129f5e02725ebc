#include "engine/expr/builtin_functions.h"

#include "engine/core/data_engine.h"
#include "engine/core/engine_hooks.h"
#include "engine/expr/float_fault.h"
#include "tests/engine/expr/evaluator_fixture.h"

#include <gtest/gtest.h>

namespace qorvan::test::ev {
namespace {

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
      {"ROUND(2.567, Pequeno)", "float 2.567"},
      {"TRUNCATE(2.567, 2)", "float 2.56"},
      {"TRUNCATE(-2.567, 2)", "float -2.56"},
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

TEST(BuiltinFunctions, FloatingPointFaultsWithoutANullRuleReachTheCaller) {
  for (const char* text : {"SQRT(-1)", "POWER(0, -1)", "POWER(-8, 0.5)"}) {
    TEvaluation evaluation = Prepare(text);
    ASSERT_EQ(evaluation.Error, "") << text;
    EXPECT_THROW(evaluation.Run(SampleRecord()), EFloatingPointFault) << text;
  }
}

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
      {"Hora + 86400000 - Hora", "int 86400000"},
  });
}

TEST(BuiltinFunctions, ConditionalFunctionsAndCast) {
  ExpectCases({
      {"IFNULL(NULL, 1, 2)", "int 1"},
      {"IFNULL(5, 1, 2)", "int 2"},
      {"IF(Qtd > 5, 'muito', 'pouco')", "text 'muito'"},
      {"IF(Qtd > 50, 'muito', 'pouco')", "text 'pouco'"},
      {"COALESCE(Peso, Qtd)", "float 7"},
      {"NULLIF(Qtd, 7)", "NULL"},
      {"NULLIF(Qtd, 8)", "int 7"},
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

TEST(BuiltinFunctions, CoalesceOfNullsIsNullWithAZeroedValue) {
  TEvaluation evaluation = Prepare("COALESCE(Peso, Peso)");
  ASSERT_EQ(evaluation.Error, "");
  PutDouble(evaluation.Tree->Value(), 99);
  evaluation.Run(SampleRecord());
  EXPECT_TRUE(evaluation.Tree->IsNull);
  EXPECT_EQ(GetDouble(evaluation.Tree->Value()), 0);
}

TEST(BuiltinFunctions, CastOfBlobsCopiesBytes) {
  auto memo = ResultToken(dtBlob);
  memo->SubType = stMemo;
  CastExpTokenValue(*memo, *Const(Int(0x00636261)));
  EXPECT_EQ(memo->DataSize(), 5); // four bytes and the memo's terminator
  EXPECT_EQ(Describe(*memo), "text 'abc'");

  auto text = ResultToken(dtString);
  text->SetDataSize(3);
  CastExpTokenValue(*text, *Const(Memo("xyz")));
  EXPECT_EQ(Describe(*text), "text 'xy'");

  auto boolean = ResultToken(dtBoolean);
  CastExpTokenValue(*boolean, *Const(Int(5)));
  EXPECT_EQ(Describe(*boolean), "bool 1");
}

} // namespace
} // namespace qorvan::test::ev

namespace qorvan::test::ev {
namespace {

// Registers DOBRO(text, integer) → integer with the engine for one test and removes it after.
class CustomFunctionTest : public ::testing::Test {
protected:
  enum class THostMode { Answer, NoValue, Raise };
  THostMode Mode = THostMode::Answer;
  std::vector<uint8_t> Record;
  std::vector<TFieldDefinition> Params;
  std::string CalledName;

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
      CalledName = name;
      Params.assign(params, params + count);
      size_t size = 0;
      for (uint16_t i = 0; i < count; ++i)
        size += params[i].DataSize + 1u;
      Record.assign(record, record + size);
      if (Mode == THostMode::Raise)
        throw std::runtime_error("host failure");
      if (Mode == THostMode::Answer) {
        result.resize(4);
        PutInt32(result.data(), 2 * GetInt32(record + params[1].Offset + 1));
      }
    });
    hooks.LoadFunctionDefinitions();
  }
  void TearDown() override {
    TEngineHooks& hooks = DataEngine().Hooks();
    hooks.SetCustomFunctionCallback(nullptr);
    hooks.SetGetCustomFunctionsCallback(nullptr);
    hooks.FreeFunctionDefinitions();
  }
};

TEST_F(CustomFunctionTest, ArgumentsReachTheHostAsARecordAndItsAnswerBecomesTheValue) {
  EXPECT_EQ(EvaluateText("dobro('ab  ', Qtd)"), "int 14");
  EXPECT_EQ(CalledName, "DOBRO");
  ASSERT_EQ(Params.size(), 2u);
  EXPECT_EQ(Params[0].FieldName, "Param_1");
  EXPECT_EQ(Params[1].FieldName, "_Qtd_2");
  EXPECT_EQ(Params[0].Offset, 0);
  EXPECT_EQ(Record[0], 1);                                                 // not NULL
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Record[1])), "ab"); // trailing blanks removed
  EXPECT_EQ(Params[1].Offset, Params[0].DataSize + 1);
  EXPECT_EQ(Record[Params[1].Offset], 1);
}

TEST_F(CustomFunctionTest, BlankTextArrivesAsNullAndAFailingHostGivesNull) {
  EXPECT_EQ(EvaluateText("DOBRO('   ', Qtd)"), "int 14");
  EXPECT_EQ(Record[0], 0); // a text of blanks is handed on as NULL
  Mode = THostMode::NoValue;
  EXPECT_EQ(EvaluateText("DOBRO('a', Qtd)"), "NULL");
  Mode = THostMode::Raise;
  EXPECT_EQ(EvaluateText("DOBRO('a', Qtd)"), "NULL");
}

} // namespace
} // namespace qorvan::test::ev
