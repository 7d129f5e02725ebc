/*
 * Runs the operator kernels on typed constant tokens and compares the outcome with a short text
 * description. Table rows name the operator, the operands and the result type; the test builds
 * tokens from them, lets the kernel write into a result token it prepared, and passes that token
 * to Describe. The result's type, and for joined texts its size, must be set before the call.
 * Further tests plant known bytes in the result to see what a kernel writes, leaves alone or
 * normalises, and check that numeric overflow throws.
 */
#include "engine/expr/operator_kernels.h"

#include "engine/expr/float_fault.h"
#include "tests/engine/expr/exp_test_values.h"

#include <gtest/gtest.h>

#include <climits>

namespace qorvan::test::ev {
namespace operator_kernels_test {

// ResultType is chosen by the row, not derived from the operands: date minus date is asked for as
// dtInteger, date minus integer as dtDate. Expected uses the wording of Describe, where "bcd
// 1.2346/5" is the value followed by its scale.
struct BinaryCase {
  TExpOperator Op;
  TV Left, Right;
  uint8_t ResultType;
  std::string Expected;
};

std::string RunBinary(const BinaryCase& c, uint32_t localeID = 0) {
  auto left = Operand(c.Left);
  auto right = Operand(c.Right);
  // Takes the scale of the left operand if that is a BCD, otherwise that of the right one.
  auto result = ResultToken(c.ResultType, c.Left.Type == dtBcd ? c.Left.Scale : c.Right.Scale);
  EvaluateBinaryOperator(c.Op, *left, *right, *result, localeID);
  return Describe(*result);
}

// Mixed types are compared by value, not by stored bits: word 65535 exceeds smallint -1 although
// both are 0xFFFF. Bcd counts ten-thousandths, so Bcd(25000) is 2.5. Against a BCD, a float is
// rounded to that unit: 1.23006 becomes 12301 units and is greater than 12300. A date counts days
// and a timestamp milliseconds, so Date(2) equals 2 * 86400000. Beside a boolean, a nonzero
// integer counts as true.
TEST(OperatorKernels, ComparisonsFollowTheNullRulesAndCompareInTheirDomains) {
  // For non-text operands, two NULLs count as equal, so =, >= and <= give true and <>, < and >
  // give false. In the rows with one NULL beside a value, only <> gives true, even if the stored
  // value would satisfy the comparison, as with NullWith(Int(5)) > 1. AND and OR go by the stored
  // truth values and ignore the NULL flag.
  const BinaryCase cases[] = {
      {eoEQ, Null(dtInteger), Null(dtInteger), dtBoolean, "bool 1"},
      {eoEQ, Int(1), Null(dtInteger), dtBoolean, "bool 0"},
      {eoNE, Null(dtInteger), Null(dtInteger), dtBoolean, "bool 0"},
      {eoNE, Null(dtInteger), Int(1), dtBoolean, "bool 1"},
      {eoGT, Null(dtInteger), Null(dtInteger), dtBoolean, "bool 0"},
      {eoLT, Null(dtInteger), Null(dtInteger), dtBoolean, "bool 0"},
      {eoGE, Null(dtInteger), Null(dtInteger), dtBoolean, "bool 1"},
      {eoLE, Null(dtFloat), Null(dtFloat), dtBoolean, "bool 1"},
      {eoGE, Int(1), Null(dtInteger), dtBoolean, "bool 0"},
      {eoGT, NullWith(Int(5)), Int(1), dtBoolean, "bool 0"},
      {eoEQ, Int(1), Int(1), dtBoolean, "bool 1"},
      {eoGT, Word(65535), Small(-1), dtBoolean, "bool 1"},
      {eoGT, Large(5000000000), Int(1), dtBoolean, "bool 1"},
      {eoLT, Large(-5000000000), Int(INT_MIN), dtBoolean, "bool 1"},
      {eoEQ, Int(3), Flt(3.0), dtBoolean, "bool 1"},
      {eoLT, Flt(2.5), Int(3), dtBoolean, "bool 1"},
      {eoEQ, Bcd(25000), Flt(2.5), dtBoolean, "bool 1"},
      {eoEQ, Int(1), Bcd(10000), dtBoolean, "bool 1"},
      {eoGT, Bcd(10001), Int(1), dtBoolean, "bool 1"},
      {eoEQ, Bcd(12346), RawBcd("123456", 5), dtBoolean, "bool 1"},
      // A float is taken as whole currency units: 1.23 (a hair below as a double) is the BCD 1.23.
      {eoEQ, Bcd(12300), Flt(1.23), dtBoolean, "bool 1"},
      {eoNE, Flt(1.23), Bcd(12300), dtBoolean, "bool 0"},
      {eoLT, Bcd(12300), Flt(1.23006), dtBoolean, "bool 1"},
      {eoLT, Bcd(12300), Flt(1e300), dtBoolean, "bool 1"},
      {eoGT, Bcd(12300), Flt(-1e300), dtBoolean, "bool 1"},
      {eoLT, Date(10), Date(11), dtBoolean, "bool 1"},
      {eoEQ, Date(2), Stamp(2 * 86400000.0), dtBoolean, "bool 1"},
      {eoGT, Stamp(2 * 86400000.0 + 1), Date(2), dtBoolean, "bool 1"},
      {eoLE, Time(5), Time(6), dtBoolean, "bool 1"},
      {eoGE, Stamp(7), Stamp(7), dtBoolean, "bool 1"},
      {eoEQ, Bool(true), Int(5), dtBoolean, "bool 1"},
      {eoEQ, Bool(false), Int(0), dtBoolean, "bool 1"},
      {eoNE, Bool(true), Bool(false), dtBoolean, "bool 1"},
      {eoEQ, Bytes("ab"), VarBytes("abc"), dtBoolean, "bool 1"}, // the left operand's size only
      {eoEQ, VarBytes("abc"), Bytes("abd"), dtBoolean, "bool 0"},
      {eoLT, Txt("a"), Txt("b"), dtBoolean, "bool 1"},
      {eoEQ, Memo("abc"), Txt("abc"), dtBoolean, "bool 1"},
      {eoEQ, Txt("a"), Null(dtString), dtBoolean, "bool 0"},
      {eoEQ, Null(dtString, "x"), Null(dtString, "y"), dtBoolean, "bool 1"},
      // ordering of texts reads the stored texts without a null test
      {eoGT, Txt("b"), Null(dtString), dtBoolean, "bool 1"},
      {eoGT, Null(dtString, "b"), Txt("a"), dtBoolean, "bool 1"},
      {eoLT, Null(dtString), Null(dtString), dtBoolean, "bool 0"},
      {eoGE, Txt("a"), TV{dtUnknown}, dtBoolean, "bool 1"},
      {eoAND, Bool(true), NullWith(Bool(false)), dtBoolean, "bool 0"},
      {eoAND, TV(dtBoolean, 2), NullWith(Bool(true)), dtBoolean, "bool 1"},
      {eoOR, Bool(false), Bool(true), dtBoolean, "bool 1"},
      {eoOR, NullWith(Bool(false)), Bool(false), dtBoolean, "bool 0"},
  };
  for (const BinaryCase& c : cases)
    EXPECT_EQ(RunBinary(c), c.Expected) << "operator " << int(c.Op) << " " << Describe(*Operand(c.Left))
                                        << " / " << Describe(*Operand(c.Right));
}

// Integer results keep the low bits: 2000000000 + 2000000000 is 4000000000, less 2^32 gives
// -294967296. The remainder takes the sign of the dividend, and the smallest integer modulo -1
// must give 0, a case that plain C++ % leaves undefined. A zero divisor gives NULL, not an error.
TEST(OperatorKernels, ArithmeticWrapsIntegersDividesToFloatAndKeepsCurrencyScale) {
  // BCD products and quotients are rounded to whole ten-thousandths: 3 * 5000 / 10000 is 1.5 units
  // and becomes 2, while 20000 / 3 becomes 6667. A BCD result takes its scale from the left BCD
  // operand, or from the right one if the left is no BCD. Scale does not cut digits: 1.5000 stays
  // 1.5000 at scale 2.
  const BinaryCase cases[] = {
      {eoDIV, Int(7), Int(2), dtFloat, "float 3.5"},
      {eoMOD, Int(7), Int(2), dtInteger, "int 1"},
      {eoMOD, Int(-7), Int(2), dtInteger, "int -1"},
      {eoMOD, Int(7), Int(-2), dtInteger, "int 1"},
      {eoMOD, Int(INT_MIN), Int(-1), dtInteger, "int 0"},
      {eoMOD, Large(INT64_MIN), Large(-1), dtLargeInt, "large 0"},
      {eoMOD, Large(10), Small(3), dtLargeInt, "large 1"},
      {eoDIV, Large(INT64_MIN), Int(-1), dtFloat, "float 9.22337203685478e+18"},
      {eoADD, Small(30000), Small(30000), dtInteger, "int 60000"},
      {eoADD, Int(2000000000), Int(2000000000), dtInteger, "int -294967296"},
      {eoADD, Large(INT64_MAX), Word(1), dtLargeInt, "large -9223372036854775808"},
      {eoMUL, Int(65536), Int(65536), dtInteger, "int 0"},
      {eoSUB, Word(1), Word(2), dtInteger, "int -1"},
      {eoADD, Int(1), Flt(0.5), dtFloat, "float 1.5"},
      {eoMUL, Flt(1.5), Small(2), dtFloat, "float 3"},
      {eoADD, Date(100), Int(1), dtDate, "date 101"},
      {eoADD, Int(1), Date(100), dtDate, "date 101"},
      {eoADD, Date(100), Large(0x100000001), dtDate, "date 101"}, // low 32 bits of a largeint
      {eoSUB, Date(100), Date(90), dtInteger, "int 10"},
      {eoSUB, Date(100), Int(5), dtDate, "date 95"},
      {eoADD, Time(1000), Int(86400000), dtTime, "time 86401000"}, // no wrap at midnight
      {eoSUB, Time(5000), Time(2000), dtInteger, "int 3000"},
      {eoSUB, Time(5000), Int(1000), dtTime, "time 4000"},
      {eoADD, Stamp(1000), Int(1000), dtTimeStamp, "stamp 2000"},
      {eoADD, Int(1000), Stamp(1000), dtTimeStamp, "stamp 2000"},
      {eoSUB, Stamp(5e8), Stamp(1e8), dtFloat, "float 400000000"},
      {eoSUB, Stamp(2 * 86400000.0 + 500), Date(2), dtFloat, "float 500"},
      {eoSUB, Stamp(10000), Time(4000), dtFloat, "float 6000"},
      {eoSUB, Stamp(10000), Int(1), dtTimeStamp, "stamp 9999"},
      {eoADD, RawBcd("123456", 5), Int(0), dtBcd, "bcd 1.2346/5"},
      {eoADD, Bcd(15000), Int(1), dtBcd, "bcd 2.5000/4"},
      {eoADD, Int(1), Bcd(15000, 2), dtBcd, "bcd 2.5000/2"},
      {eoSUB, Bcd(15000, 2), Bcd(5000, 4), dtBcd, "bcd 1.0000/2"},
      {eoMUL, Bcd(10000, 2), Bcd(15000, 4), dtBcd, "bcd 1.5000/2"},
      {eoMUL, Bcd(1), Bcd(5000), dtBcd, "bcd 0.0000/4"}, // 0.5 unit: ties to even
      {eoMUL, Bcd(3), Bcd(5000), dtBcd, "bcd 0.0002/4"},
      {eoMUL, Bcd(15000), Int(3), dtBcd, "bcd 4.5000/4"},
      {eoDIV, Bcd(10000), Int(3), dtBcd, "bcd 0.3333/4"},
      {eoDIV, Bcd(20000), Int(3), dtBcd, "bcd 0.6667/4"},
      {eoDIV, Int(1), Bcd(30000), dtBcd, "bcd 0.3333/4"},
      {eoDIV, Bcd(10000), Bcd(40000), dtBcd, "bcd 0.2500/4"},
      {eoADD, Bcd(10000), Flt(0.5), dtFloat, "float 1.5"},
      {eoDIV, Flt(3), Bcd(15000), dtFloat, "float 2"},
      {eoDIV, Bcd(30000), Flt(2), dtFloat, "float 1.5"},
      {eoDIV, Int(7), Int(0), dtFloat, "NULL"},
      {eoMOD, Int(7), Int(0), dtInteger, "NULL"},
      {eoDIV, Bcd(10000), Bcd(0), dtBcd, "NULL"},
      {eoDIV, Bcd(10000), Flt(0), dtFloat, "NULL"},
      {eoADD, Int(1), Null(dtInteger), dtInteger, "NULL"},
      {eoSUB, Null(dtDate), Date(1), dtInteger, "NULL"},
      {eoADD, Txt("ab"), Null(dtString, "cd"), dtString, "text 'abcd'"}, // joins stored texts
      {eoADD, Txt("ab"), Memo("x"), dtBlob, "text 'abx'"},
  };
  for (const BinaryCase& c : cases) {
    auto left = Operand(c.Left);
    auto right = Operand(c.Right);
    // No scale is passed here, so the /2, /4 and /5 in the expected texts show what the kernel
    // itself sets.
    auto result = ResultToken(c.ResultType);
    // Both sizes count a terminating zero and the joined text needs just one, hence the minus one.
    // Without this size the kernel would have no proper limit for the join.
    if (c.ResultType == dtString || c.ResultType == dtBlob)
      result->SetDataSize(left->DataSize() + right->DataSize() - 1);
    EvaluateBinaryOperator(c.Op, *left, *right, *result, 0);
    EXPECT_EQ(Describe(*result), c.Expected)
        << "operator " << int(c.Op) << " " << Describe(*left) << " / " << Describe(*right);
  }
}

TEST(OperatorKernels, NullResultsZeroTheValueButZeroDivisorsLeaveIt) {
  auto left = Const(Int(7));
  auto result = ResultToken(dtInteger);
  // A value no result here would produce, so an untouched buffer can be told from a written one.
  PutFixed32(result->Value(), 99);
  EvaluateBinaryOperator(eoMOD, *left, *Const(Int(0)), *result, 0);
  EXPECT_TRUE(result->IsNull);
  EXPECT_EQ(GetInt32(result->Value()), 99);

  // Cleared so that the next check cannot pass on the flag left by the zero divisor. The value is
  // still 99, so the 0 read below proves that a NULL operand wipes it.
  result->IsNull = false;
  EvaluateBinaryOperator(eoADD, *left, *Const(Null(dtInteger)), *result, 0);
  EXPECT_TRUE(result->IsNull);
  EXPECT_EQ(GetInt32(result->Value()), 0);
}

TEST(OperatorKernels, ConcatenationStaysInsideTheResultSize) {
  auto result = ResultToken(dtString);
  // Room for three characters and the terminating zero, so "abc" fills the result and nothing of
  // "def" fits.
  result->SetDataSize(4);
  // The filler reaches past the four allowed bytes; the byte at index 4, the first one outside,
  // must still be z afterwards.
  std::memset(result->Value(), 'z', 8);
  EvaluateBinaryOperator(eoADD, *Const(Txt("abc")), *Const(Txt("def")), *result, 0);
  EXPECT_EQ(Describe(*result), "text 'abc'");
  EXPECT_EQ(result->Value()[4], 'z');
}

TEST(OperatorKernels, BooleanResultsAreNormalisedEvenWithoutARule) {
  auto result = ResultToken(dtBoolean);
  // 7 is neither 0 nor 1. Since no rule writes a result for this operator, reading 1 afterwards
  // shows that the kernel turned the nonzero value left in place into 1.
  PutFixed16(result->Value(), 7);
  EvaluateBinaryOperator(eoGT, *Const(Bool(true)), *Const(Bool(false)), *result,
                         0); // no rule for > on booleans
  EXPECT_EQ(Describe(*result), "bool 1");

  PutFixed16(result->Value(), 7);
  EvaluateUnaryOperator(eoPLUS, *Const(Null(dtBoolean)), *result); // NULL: the value stays
  EXPECT_EQ(GetFixed16(result->Value()), 1);

  // The NULL operand above set this flag; left on, Describe would report NULL instead of the
  // value.
  result->IsNull = false;
  PutFixed16(result->Value(), 7);
  EvaluateStringCompare(eoGT, 0, false, *Const(Txt("a")), *Const(Txt("b")), *result, 0); // only = and <>
  EXPECT_EQ(Describe(*result), "bool 1");

  auto badBcd = Const(Bcd(10000));
  // 0xFF holds two half-bytes of 15, which are no decimal digits, so converting the left operand
  // fails before a comparison result exists.
  badBcd->Value()[kBcdDigitsOffset + 15] = 0xFF; // the last two of its 32 digits above 9
  PutFixed16(result->Value(), 7);
  EXPECT_ANY_THROW(EvaluateBinaryOperator(eoEQ, *badBcd, *Const(Int(1)), *result, 0));
  EXPECT_EQ(GetFixed16(result->Value()), 1); // normalised on the way out of a failure too
}

// The first product exceeds the range of a double. In the second, half of INT64_MAX times 3 no
// longer fits the 64-bit count of ten-thousandths. Both must arrive as the same exception type,
// not as infinity or a wrapped amount.
TEST(OperatorKernels, FloatingPointFaultsReachTheCaller) {
  auto result = ResultToken(dtFloat);
  EXPECT_THROW(EvaluateBinaryOperator(eoMUL, *Const(Flt(1e308)), *Const(Flt(10)), *result, 0),
               EFloatingPointFault);
  auto bcd = ResultToken(dtBcd);
  EXPECT_THROW(EvaluateBinaryOperator(eoMUL, *Const(Bcd(INT64_MAX / 2)), *Const(Int(3)), *bcd, 0),
               EFloatingPointFault);
}

struct UnaryCase {
  TExpOperator Op;
  TV Operand;
  uint8_t ResultType;
  std::string Expected;
};

TEST(OperatorKernels, UnaryOperators) {
  // NOT works on the stored value and ignores the NULL flag, so NULL with a stored false gives
  // true; a stored 2 counts as true and gives 0. Minus wraps within the type: -(-32768) does not
  // fit a smallint and stays -32768, and word 1 becomes 65535. Plus is not a bare copy for a BCD:
  // 1.23456 is rounded to 1.2346 while scale 5 is kept. With plus and minus, a NULL operand gives
  // NULL.
  const UnaryCase cases[] = {
      {eoNOT, Bool(false), dtBoolean, "bool 1"},
      {eoNOT, NullWith(Bool(false)), dtBoolean, "bool 1"},
      {eoNOT, TV(dtBoolean, 2), dtBoolean, "bool 0"},
      {eoMINUS, Small(-32768), dtSmallInt, "small -32768"},
      {eoMINUS, Word(1), dtWord, "word 65535"},
      {eoMINUS, Int(5), dtInteger, "int -5"},
      {eoMINUS, Date(3), dtDate, "date -3"},
      {eoMINUS, Time(3), dtTime, "time -3"},
      {eoMINUS, Flt(1.5), dtFloat, "float -1.5"},
      {eoMINUS, Stamp(9), dtTimeStamp, "stamp -9"},
      {eoMINUS, Large(INT64_MIN), dtLargeInt, "large -9223372036854775808"},
      {eoMINUS, Bcd(12300, 2), dtBcd, "bcd -1.2300/2"},
      {eoMINUS, Null(dtInteger), dtInteger, "NULL"},
      {eoPLUS, Int(5), dtInteger, "int 5"},
      {eoPLUS, RawBcd("123456", 5), dtBcd, "bcd 1.2346/5"},
      {eoPLUS, Null(dtFloat), dtFloat, "NULL"},
  };
  for (const UnaryCase& c : cases) {
    auto operand = Operand(c.Operand);
    auto result = ResultToken(c.ResultType);
    EvaluateUnaryOperator(c.Op, *operand, *result);
    EXPECT_EQ(Describe(*result), c.Expected) << "operator " << int(c.Op) << " " << Describe(*operand);
  }
}

// Covers = and <> on texts as filters use them, where a partial length and case folding can be
// asked for.
TEST(OperatorKernels, FilterTextComparisons) {
  struct Case {
    TExpOperator Op;
    // 0 compares the whole texts; a positive number compares just that many leading characters.
    // With 2, "abc" and "abd" both count as "ab" and are equal.
    int32_t Partial;
    bool IgnoreCase;
    TV Left, Right;
    std::string Expected;
  };
  // NULL equals NULL but differs from an empty text, and a text stored under a NULL flag is not
  // consulted: "a" <> NULL holding "a" is true. An operand of unknown type is not equal to an
  // empty text either.
  const Case cases[] = {
      {eoEQ, 0, false, Txt("abc"), Txt("abc"), "bool 1"},
      {eoEQ, 0, false, Txt("abc"), Txt("abd"), "bool 0"},
      {eoEQ, 2, false, Txt("abc"), Txt("abd"), "bool 1"},
      {eoNE, 2, false, Txt("abc"), Txt("abd"), "bool 0"},
      {eoEQ, 0, true, Txt("ABC"), Memo("abc"), "bool 1"},
      {eoEQ, 0, false, Txt("ABC"), Txt("abc"), "bool 0"},
      {eoEQ, 0, false, Null(dtString), Null(dtString), "bool 1"},
      {eoNE, 0, false, Null(dtString), Null(dtString), "bool 0"},
      {eoEQ, 0, false, Null(dtString), Txt(""), "bool 0"},
      {eoNE, 0, false, Txt("a"), Null(dtString, "a"), "bool 1"},
      {eoEQ, 0, false, Txt(""), TV{dtUnknown}, "bool 0"},
  };
  for (const Case& c : cases) {
    auto result = ResultToken(dtBoolean);
    // The temporary operand tokens live until the end of this statement, which is long enough
    // because just the result is read afterwards.
    EvaluateStringCompare(c.Op, c.Partial, c.IgnoreCase, *Const(c.Left), *Const(c.Right), *result, 0);
    EXPECT_EQ(Describe(*result), c.Expected) << c.Left.S << " / " << c.Right.S << " partial " << c.Partial;
  }
}

} // namespace operator_kernels_test
} // namespace qorvan::test::ev
