// The built-in functions of level 8: their names, operators, parse-time result types and the
// SQL-style argument forms (keyword or comma separators, optional parts).

#include "engine/expr/expression_parser.h"
#include "engine/runtime/data_types.h"

#include <initializer_list>

namespace qorvan {

namespace {

// The form selects how ParseBuiltInFunction reads what follows the name. Case is handed over
// before a token is made, OptionalParens and Rand are finished before an opening parenthesis is
// demanded, and the others share one switch between the two parentheses. In the shapes below,
// additive is read by ParseExpression5, full by ParseExpression1 and primary by ParseExpression8.
enum class TFunctionForm : uint8_t {
  OneArgument,     // ( additive )
  TwoArguments,    // ( additive KEYWORD | , additive-or-primary )
  CommaArguments,  // ( additive , additive ): the expected-token error for the comma
  Substring,       // ( additive FROM | , additive [ FOR | , additive ] )
  Replace,         // ( additive WITH | , additive IN | , additive )
  Cast,            // ( full AS | , data type )
  Trim,            // ( LEADING | TRAILING | BOTH primary FROM | , additive )
  TrimBlanks,      // ( additive ), trimming one blank
  Extract,         // ( part FROM | , additive )
  RoundOrTruncate, // ( additive [ TO | , primary ] )
  OptionalParens,  // [ ( ) ]
  Rand,            // [ ( [ RANGE additive | additive ] ) ]
  ThenElse,        // ( full THEN | , full ELSE | , full )
  NullIf,          // ( full , full )
  Coalesce,        // ( full { , full } )
  PrimaryArgument, // ( primary )
  Case,
};

// One row of the table: the spellings of a function and what its token receives before the
// arguments are read. Some forms replace the operator later, once a keyword inside the parentheses
// is known.
struct TFunctionSyntax {
  std::initializer_list<const char*> Names;
  TExpOperator Operator;
  // dtUnknown marks a function whose name alone does not settle the result type.
  uint8_t DataType;
  // 0 means that no size is set on the new token from this row.
  int32_t DataSize;
  TFunctionForm Form;
  const char* Keyword = nullptr; // separator keyword of TwoArguments
  const char* Message = nullptr; // what the error names when that separator is missing
  // Makes TwoArguments read its second argument as a primary instead of an additive.
  bool SecondIsPrimary = false;
};

using F = TFunctionForm;

// Searched from the top, and the first matching name wins. A TwoArguments row must give both
// Keyword and Message, because they become string views and a null pointer may not. The operators
// given for TRIM and EXTRACT are starting values that the parser overwrites.
const TFunctionSyntax kFunctions[] = {
    {{"LOWER", "LCASE"}, eoLOWER, dtString, 0, F::OneArgument},
    {{"UPPER", "UCASE"}, eoUPPER, dtString, 0, F::OneArgument},
    {{"LEFT"}, eoLEFT, dtString, 0, F::TwoArguments, "FOR", "FOR or ,"},
    {{"RIGHT"}, eoRIGHT, dtString, 0, F::TwoArguments, "FOR", "FOR or ,"},
    {{"REPEAT"}, eoREPEAT, dtString, 0, F::TwoArguments, "FOR", "FOR or ,"},
    {{"CONCAT"}, eoCONCAT, dtString, 0, F::TwoArguments, "WITH", "WITH or ,"},
    {{"LENGTH"}, eoLENGTH, dtInteger, 4, F::OneArgument},
    {{"SUBSTRING"}, eoSUBSTRING, dtString, 0, F::Substring},
    {{"REPLACE"}, eoREPLACE, dtString, 0, F::Replace},
    {{"POS", "POSITION"}, eoPOS, dtInteger, 4, F::TwoArguments, "IN", "IN or ,"},
    {{"OCCURS"}, eoOCCURS, dtInteger, 4, F::TwoArguments, "IN", "IN or ,"},
    {{"CAST"}, eoCAST, dtUnknown, 0, F::Cast},
    {{"TRIM"}, eoTRIMLEADING, dtString, 0, F::Trim},
    {{"ALLTRIM"}, eoTRIMBOTH, dtString, 0, F::TrimBlanks},
    {{"LTRIM"}, eoTRIMLEADING, dtString, 0, F::TrimBlanks},
    {{"RTRIM"}, eoTRIMTRAILING, dtString, 0, F::TrimBlanks},
    {{"EXTRACT"}, eoEXTRACTYEAR, dtInteger, 4, F::Extract},
    {{"YEARSFROMMSECS"}, eoMSECSYEARS, dtInteger, 4, F::OneArgument},
    {{"DAYSFROMMSECS"}, eoMSECSDAYS, dtInteger, 4, F::OneArgument},
    {{"HOURSFROMMSECS"}, eoMSECSHOURS, dtInteger, 4, F::OneArgument},
    {{"MINSFROMMSECS"}, eoMSECSMINS, dtInteger, 4, F::OneArgument},
    {{"SECSFROMMSECS"}, eoMSECSSECS, dtInteger, 4, F::OneArgument},
    {{"MSECSFROMMSECS"}, eoMSECSMSECS, dtInteger, 4, F::OneArgument},
    {{"ABS"}, eoABS, dtUnknown, 0, F::OneArgument},
    {{"ROUND"}, eoROUND, dtUnknown, 0, F::RoundOrTruncate},
    {{"MOD"}, eoMOD, dtUnknown, 0, F::CommaArguments},
    {{"ACOS"}, eoACOS, dtFloat, 8, F::OneArgument},
    {{"ASIN"}, eoASIN, dtFloat, 8, F::OneArgument},
    {{"ATAN"}, eoATAN, dtFloat, 8, F::OneArgument},
    {{"ATAN2"}, eoATAN2, dtFloat, 8, F::CommaArguments},
    {{"CEILING", "CEIL"}, eoCEILING, dtLargeInt, 8, F::OneArgument},
    {{"COS"}, eoCOS, dtFloat, 8, F::OneArgument},
    {{"COT"}, eoCOT, dtFloat, 8, F::OneArgument},
    {{"DEGREES"}, eoDEGREES, dtFloat, 8, F::OneArgument},
    {{"EXP"}, eoEXP, dtFloat, 8, F::OneArgument},
    {{"FLOOR"}, eoFLOOR, dtLargeInt, 8, F::OneArgument},
    {{"LOG"}, eoLOG, dtFloat, 8, F::OneArgument},
    {{"LOG10"}, eoLOG10, dtFloat, 8, F::OneArgument},
    {{"PI"}, eoPI, dtFloat, 8, F::OptionalParens},
    {{"POWER"}, eoPOWER, dtFloat, 8, F::TwoArguments, "TO", "TO or ,"},
    {{"RADIANS"}, eoRADIANS, dtFloat, 8, F::OneArgument},
    {{"RAND"}, eoRAND, dtFloat, 8, F::Rand},
    {{"SIGN"}, eoSIGN, dtInteger, 4, F::OneArgument},
    {{"SIN"}, eoSIN, dtFloat, 8, F::OneArgument},
    {{"SQRT"}, eoSQRT, dtFloat, 8, F::OneArgument},
    {{"TAN"}, eoTAN, dtFloat, 8, F::OneArgument},
    {{"TRUNCATE", "TRUNC"}, eoTRUNCATE, dtUnknown, 0, F::RoundOrTruncate},
    {{"IF"}, eoIF, dtUnknown, 0, F::ThenElse},
    {{"IFNULL"}, eoIFNULL, dtUnknown, 0, F::ThenElse},
    {{"NULLIF"}, eoNULLIF, dtUnknown, 0, F::NullIf},
    {{"CASE"}, eoCASE, dtUnknown, 0, F::Case},
    {{"COALESCE"}, eoCOALESCE, dtUnknown, 0, F::Coalesce},
    {{"TEXTSEARCH"}, eoTEXTSEARCH, dtBoolean, 0, F::TwoArguments, "IN", "IN or ,", true},
    {{"TEXTOCCURS"}, eoTEXTOCCURS, dtWord, 0, F::TwoArguments, "IN", "IN or ,", true},
    {{"LASTAUTOINC"}, eoLASTAUTOINC, dtInteger, 4, F::PrimaryArgument},
    {{"IDENT_CURRENT"}, eoIDENTCURRENT, dtInteger, 4, F::PrimaryArgument},
    {{"CURRENT_DATE"}, eoCURDATE, dtDate, 4, F::OptionalParens},
    {{"CURRENT_TIME"}, eoCURTIME, dtTime, 4, F::OptionalParens},
    {{"CURRENT_TIMESTAMP"}, eoCURTIMESTAMP, dtTimeStamp, 8, F::OptionalParens},
    {{"CURRENT_GUID"}, eoCURGUID, dtString, 39, F::OptionalParens},
};

// The position in this list is added to eoEXTRACTYEAR, so the order must match the operators that
// follow that value, and the loop that searches it counts to 10.
constexpr const char* kExtractParts[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                         "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};

} // namespace

// Accepts either spelling of a separator, so LEFT(Name FOR 3) and LEFT(Name, 3) build the same
// token. The error is raised while the unexpected token is still the current one.
void TExpressionParser::SkipKeywordOrComma(std::string_view keyword, std::string_view messageWord) {
  if (!CheckTokenSymbol(keyword) && !CheckToken(','))
    ExpectedExpressionError(messageWord);
  NextToken();
}

// Gives null, with no token consumed, when the current token is not one of the names, so the
// caller can still read it as something else. Otherwise the closing parenthesis, where there is
// one, has been consumed on return.
std::unique_ptr<TExpToken> TExpressionParser::ParseBuiltInFunction(TParseOptions options) {
  const TFunctionSyntax* syntax = nullptr;
  for (const TFunctionSyntax& candidate : kFunctions) {
    for (const char* name : candidate.Names)
      if (CheckTokenSymbol(name)) {
        syntax = &candidate;
        break;
      }
    // The break above leaves only the loop over the spellings; this one ends the search of the
    // table.
    if (syntax)
      break;
  }
  if (syntax == nullptr)
    return nullptr;
  // Must come before NextToken: ParseCase takes over with CASE still the current token.
  if (syntax->Form == F::Case)
    return ParseCase(options);

  // Arguments read with these options lose pmAllowAllFields, even where the surrounding expression
  // has it.
  const TParseOptions inner = options.Without(pmAllowAllFields);
  auto token = GetNewExpToken();
  token->TokenType = etFUNC;
  token->TokenOperator = syntax->Operator;
  token->DataType = syntax->DataType;
  if (syntax->DataSize != 0)
    token->SetDataSize(syntax->DataSize);
  NextToken();
  // The three readers differ in the expression level they enter. Each hands its argument to the
  // token at once, so the order of the calls below is the order of the arguments.
  const auto additive = [&] { token->AddArgumentExpToken(ParseExpression5(inner)); };
  const auto full = [&](TParseOptions argumentOptions) {
    token->AddArgumentExpToken(ParseExpression1(argumentOptions));
  };
  const auto primary = [&] { token->AddArgumentExpToken(ParseExpression8(inner)); };

  // CURRENT_DATE and CURRENT_DATE() are both accepted, but a parenthesis once opened must be
  // closed.
  if (syntax->Form == F::OptionalParens) {
    if (SkipToken('('))
      ErrorIfNotSkipToken(')');
    return token;
  }
  // Accepts RAND, RAND(), RAND(10) and RAND(RANGE 10). The first two leave the token without an
  // argument, and the last two build the same token, as RANGE is skipped without a trace.
  if (syntax->Form == F::Rand) {
    if (SkipToken('(')) {
      if (!CheckToken(')')) {
        if (CheckTokenSymbol("RANGE"))
          NextToken();
        additive();
      }
      ErrorIfNotSkipToken(')');
    }
    return token;
  }

  ErrorIfNotSkipToken('(');
  switch (syntax->Form) {
  case F::OneArgument:
    additive();
    break;
  // The arguments keep their written order: POS('a' IN Name) holds 'a' first and Name second.
  case F::TwoArguments:
    additive();
    SkipKeywordOrComma(syntax->Keyword, syntax->Message);
    if (syntax->SecondIsPrimary)
      primary();
    else
      additive();
    break;
  case F::CommaArguments:
    additive();
    ErrorIfNotSkipToken(',');
    additive();
    break;
  case F::Substring:
    additive();
    SkipKeywordOrComma("FROM", "FROM or ,");
    additive();
    // The third argument is optional: SUBSTRING(Name FROM 2) has two arguments and SUBSTRING(Name
    // FROM 2 FOR 3) has three.
    if (CheckTokenSymbol("FOR") || CheckToken(',')) {
      NextToken();
      additive();
    }
    break;
  case F::Replace:
    additive();
    SkipKeywordOrComma("WITH", "WITH or ,");
    additive();
    SkipKeywordOrComma("IN", "IN or ,");
    additive();
    break;
  case F::Cast:
    full(inner);
    SkipKeywordOrComma("AS", "AS or ,");
    // The data type is read into the function's own token, not added as a second argument.
    ParseDataTypeExpression(*token, inner, false);
    break;
  case F::Trim:
    // The keyword is required and is kept as the operator, not as an argument. TRIM(BOTH 'x' FROM
    // Name) becomes eoTRIMBOTH with the arguments 'x' and Name.
    if (CheckTokenSymbol("LEADING"))
      token->TokenOperator = eoTRIMLEADING;
    else if (CheckTokenSymbol("TRAILING"))
      token->TokenOperator = eoTRIMTRAILING;
    else if (CheckTokenSymbol("BOTH"))
      token->TokenOperator = eoTRIMBOTH;
    else
      ExpectedExpressionError("LEADING, TRAILING, or BOTH");
    NextToken();
    primary();
    SkipKeywordOrComma("FROM", "FROM or ,");
    additive();
    break;
  // Supplies the blank that the user did not write as the first argument, so LTRIM(Name) has the
  // same shape as TRIM(LEADING ' ' FROM Name).
  case F::TrimBlanks: {
    const char blank[2] = {' ', '\0'};
    // The size of 2 counts the terminator as well as the blank.
    auto trimmed = NewConstant(dtString, blank, 2);
    // A character, not a one-letter text: gcc 12 takes the copy of a short text for one that may overlap.
    trimmed->TokenLiteral.assign(1, ' ');
    token->AddArgumentExpToken(std::move(trimmed));
    additive();
    break;
  }
  case F::Extract: {
    bool known = false;
    for (int i = 0; i < 10 && !known; ++i)
      if (CheckTokenSymbol(kExtractParts[i])) {
        // The part is folded into the operator: EXTRACT(MONTH FROM d) matches at i = 1, gets
        // eoEXTRACTYEAR + 1 and keeps d as its one argument.
        token->TokenOperator = static_cast<TExpOperator>(eoEXTRACTYEAR + i);
        known = true;
      }
    if (!known)
      ExpectedExpressionError(
          "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND");
    NextToken();
    SkipKeywordOrComma("FROM", "FROM or ,");
    additive();
    break;
  }
  case F::RoundOrTruncate:
    additive();
    // Without a second part the token has one argument, as in ROUND(x); ROUND(x TO 2) and ROUND(x,
    // 2) both have two.
    if (CheckTokenSymbol("TO") || CheckToken(',')) {
      NextToken();
      primary();
    }
    break;
  case F::ThenElse: {
    // IF and IFNULL share this form, but the extended predicates are switched on for IF alone, and
    // for all three of its arguments.
    const TParseOptions argumentOptions =
        syntax->Operator == eoIF ? options.With(pmAllowExtPredicates) : inner;
    full(argumentOptions);
    SkipKeywordOrComma("THEN", "THEN or ,");
    full(argumentOptions);
    SkipKeywordOrComma("ELSE", "ELSE or ,");
    full(argumentOptions);
    break;
  }
  case F::NullIf:
    full(inner);
    // A missing comma is reported through the expected-expression error here, unlike in
    // CommaArguments.
    if (!CheckToken(','))
      ExpectedExpressionError(",");
    NextToken();
    full(inner);
    break;
  case F::Coalesce:
    // The loop runs once before it looks for a comma, so at least one argument is required:
    // COALESCE(a) passes and COALESCE() is left to the expression parser.
    do
      full(inner);
    while (SkipToken(','));
    break;
  case F::PrimaryArgument:
    primary();
    break;
  // The forms without a case here have already returned above.
  default:
    break;
  }
  ErrorIfNotSkipToken(')');
  return token;
}

} // namespace qorvan
