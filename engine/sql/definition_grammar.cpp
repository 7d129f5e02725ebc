// The grammar of CREATE TABLE, ALTER TABLE and CREATE INDEX: column definitions with their
// constraints, primary keys and unique columns, index definitions and the table options. The parse
// only fills the clause records; building definitions and changing tables come with execution.

#include "engine/expr/evaluator.h"
#include "engine/expr/exp_values.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_verifier.h"
#include "engine/index/index_page.h"
#include "engine/runtime/char_set.h"
#include "engine/runtime/text_routines.h"
#include "engine/sql/data_query.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace {

// Tokens that end the column list of CREATE TABLE (the table options and the primary key start here).
constexpr std::string_view kColumnListStops[] = {"CONSTRAINT",  "PRIMARY", "UNIQUE", "NOCASE",    "TEXT",
                                                 "DESCRIPTION", "BLOB",    "LOCALE", "ENCRYPTED", "USER"};
// Words after which REDEFINE reads no new column name.
constexpr std::string_view kRedefineStops[] = {
    "AT",      "DESCRIPTION", "NOT",       "NULLABLE", "DEFAULT", "MIN",     "MINIMUM", "MAX",
    "MAXIMUM", "CHARCASE",    "COMPRESS",  "TEXT",     "STOP",    "SPACE",   "INCLUDE", "INDEX",
    "BLOB",    "LOCALE",      "ENCRYPTED", "USER",     "LAST",    "NOBACKUP"};

// The array length N is deduced, so words can be added to a list without touching the callers. The
// token is tested but not consumed.
template <size_t N> bool CheckAnySymbol(const TExpressionParser& parser, const std::string_view (&words)[N]) {
  for (std::string_view word : words)
    if (parser.CheckTokenSymbol(word))
      return true;
  return false;
}

// Looks at the current token without consuming it, because ParsePrimaryKey reads these same words
// again to set its flags. All four can open a key clause: CONSTRAINT name, UNIQUE, NOCASE or
// PRIMARY itself.
bool PrimaryKeyAhead(const TExpressionParser& parser) {
  return parser.CheckTokenSymbol("CONSTRAINT") || parser.CheckTokenSymbol("PRIMARY") ||
         parser.CheckTokenSymbol("UNIQUE") || parser.CheckTokenSymbol("NOCASE");
}

} // namespace

void TDataQuery::ParseCreateTable() {
  TExpressionParser& parser = Parser();
  if (parser.CheckTokenSymbol("IF")) {
    parser.NextToken();
    parser.ErrorIfNotSymbol("NOT");
    parser.NextToken();
    parser.ErrorIfNotSymbol("EXISTS");
    parser.NextToken();
    // The parse just records the wish; ExecuteCreateTable looks for the table when the statement
    // runs.
    FOnlyIfNotExists = true;
  }
  FResultTableName = ParseTableName();
  parser.ErrorIfNotSkipToken('(');
  // The test runs again after each comma, which is how a key clause can follow the columns: in (ID
  // INTEGER, PRIMARY KEY (ID)) the comma after INTEGER leads back here, PRIMARY stops the loop,
  // and the key is read below.
  while (!CheckAnySymbol(parser, kColumnListStops) && !parser.CheckToken(')')) {
    FCreateFields.push_back(std::make_unique<TCreateField>(*this));
    TCreateField& field = *FCreateFields.back();
    ParseCreateField(field, true, false);
    // A comma straight after the type means the column has no constraints, so they are not looked
    // for.
    if (parser.CheckToken(',')) {
      parser.NextToken();
      continue;
    }
    ParseFieldConstraints(field);
    // With no comma the list is over, and whatever follows has to be a key clause, a table option
    // or the closing parenthesis.
    if (!parser.SkipToken(','))
      break;
  }
  // One table-level key clause is read, after the columns and before the options. Keys and unique
  // columns declared on a column are already in FCreateIndexes by now, added by
  // ParseFieldConstraints.
  if (PrimaryKeyAhead(parser)) {
    FCreateIndexes.push_back(std::make_unique<TCreateIndex>(*this));
    ParsePrimaryKey(*FCreateIndexes.back());
  }
  // The options stand inside the parentheses of CREATE TABLE, so they are read before the closing
  // one is required.
  ParseTableOptions(false);
  parser.ErrorIfNotSkipToken(')');
  ParseEndOfStatement();
}

// Reads a column name and its type into the field record. With typeRequired false the type may be
// missing, and the type members then keep their values. With secondName true the name goes into
// the FNew members, as for the new name in REDEFINE, while a type still goes into the same members
// as on the first call.
void TDataQuery::ParseCreateField(TCreateField& field, bool typeRequired, bool secondName) {
  TExpressionParser& parser = Parser();
  TExpressionVerifier& verifier = Verifier();
  // The mark has to be set before the name is parsed, since ExpressionAsString below gives back
  // the text of the marked expression.
  parser.MarkExpression();
  std::unique_ptr<TExpToken> name = parser.ParseExpression8({});
  // Taken before the type is read, so that the text holds the column name alone.
  field.FExpressionLiteral = parser.ExpressionAsString();
  verifier.CheckFieldTokenType(*name);
  const bool typed = parser.ParseDataTypeExpression(*name, {}, !typeRequired);
  if (typed) {
    verifier.VerifyDataTypeToken(*name);
    field.FDataType = name->DataType;
    field.FSubType = name->SubType;
    // A string's data size is one more than its length: a size of 21 gives a length of 20. A size
    // of 0 stays 0 rather than wrapping around to 65535. The byte types below have no such extra
    // byte and use the size directly.
    if (name->DataType == dtString)
      field.FLength = static_cast<uint16_t>(name->DataSize() > 0 ? name->DataSize() - 1 : 0);
    else if (name->DataType == dtBcd)
      field.FDecimals = name->DataDecimals;
    else if (name->DataType == dtBytes || name->DataType == dtVarBytes)
      field.FLength = static_cast<uint16_t>(name->DataSize());
  }
  if (secondName) {
    field.FNewFieldName = name->FieldName;
    field.FNewExpressionLiteral = field.FExpressionLiteral;
    // The token is moved last, because its name and type are read from it above.
    field.FNewExpressionTokens = std::move(name);
  } else {
    field.FFieldName = name->FieldName;
    field.FExpressionTokens = std::move(name);
  }
}

// Returns the value as text and leaves the parser on the token after it; no check against the
// column's type is made here. The item word is used for the error message: "default" gives
// "default expression".
std::string TDataQuery::ParseConstraintValue(std::string_view item) {
  TExpressionParser& parser = Parser();
  std::string value;
  if (parser.CheckTokenSymbol("CURRENT_DATE") || parser.CheckTokenSymbol("CURRENT_TIME") ||
      parser.CheckTokenSymbol("CURRENT_TIMESTAMP") || parser.CheckTokenSymbol("CURRENT_GUID") ||
      parser.CheckTokenSymbol("TRUE") || parser.CheckTokenSymbol("FALSE")) {
    // The keyword is kept as written and not evaluated, so CURRENT_DATE is stored as a word and
    // not as the day the statement was parsed.
    value = parser.TokenLiteralString();
  } else if (parser.TokenIsString()) {
    value = parser.TokenAsString();
  } else if (parser.CheckToken(TExpressionParser::tkInteger) ||
             parser.CheckToken(TExpressionParser::tkReal)) {
    value = parser.TokenLiteralString();
  } else if (parser.CheckToken('-') || parser.CheckToken('+')) {
    // The sign is a token of its own, so it is joined with the next one: - and 5 become "-5".
    value = parser.TokenLiteralString();
    parser.NextToken();
    value += parser.TokenLiteralString();
  } else {
    parser.ExpectedExpressionError(std::string(item) + " expression");
  }
  parser.NextToken();
  return value;
}

// Each clause is optional, but the order is fixed: description, null rule, key, default, minimum,
// maximum, character case, compression. A clause out of turn is not consumed: after DEFAULT 5 a
// NOT NULL stays unread, and the caller meets NOT where it looks for a comma or the end of the
// list.
void TDataQuery::ParseFieldConstraints(TCreateField& field) {
  TExpressionParser& parser = Parser();
  if (parser.CheckTokenSymbol("DESCRIPTION")) {
    parser.NextToken();
    field.FDescription = parser.TokenAsString();
    field.FDescriptionSet = true;
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("NOT")) {
    parser.NextToken();
    parser.ErrorIfNotSymbol("NULL");
    parser.NextToken();
    field.FRequired = true;
    // The separate Set flag tells a stated value from a missing clause. NULLABLE needs it most,
    // because its value, false, could not otherwise be told from nothing being said.
    field.FRequiredSet = true;
  } else if (parser.CheckTokenSymbol("NULLABLE")) {
    parser.NextToken();
    field.FRequired = false;
    field.FRequiredSet = true;
  }
  // Turns a column-level key into an ordinary index record with one column, so that it ends up in
  // FCreateIndexes in the same form as a table-level key.
  const auto addIndexOnColumn = [this, &field](std::unique_ptr<TCreateIndex> index) {
    auto column = std::make_unique<TCreateIndexField>(*this);
    column->FFieldName = field.FFieldName;
    column->FExpressionLiteral = field.FExpressionLiteral;
    // The field keeps ownership of its own token, so the index column needs a separate one.
    column->FExpressionTokens = CopyColumnToken(*field.FExpressionTokens);
    index->FFieldsList.push_back(std::move(column));
    FCreateIndexes.push_back(std::move(index));
  };
  // A column takes either PRIMARY KEY or UNIQUE, not both. The position is saved before the words
  // are consumed, so that it points at the start of the clause.
  if (parser.CheckTokenSymbol("PRIMARY")) {
    auto index = std::make_unique<TCreateIndex>(*this);
    index->FLine = parser.CurLine();
    index->FColumn = parser.CurColumn();
    parser.NextToken();
    parser.ErrorIfNotSymbol("KEY");
    parser.NextToken();
    addIndexOnColumn(std::move(index));
  } else if (parser.CheckTokenSymbol("UNIQUE")) {
    auto index = std::make_unique<TCreateIndex>(*this);
    index->FLine = parser.CurLine();
    index->FColumn = parser.CurColumn();
    index->FUnique = true;
    // A unique column's index is named after the column, while the primary key above is left
    // without a name.
    index->FIndexName = field.FFieldName;
    parser.NextToken();
    addIndexOnColumn(std::move(index));
  }
  if (parser.CheckTokenSymbol("DEFAULT")) {
    parser.NextToken();
    field.FDefaultValue = ParseConstraintValue("default");
    field.FDefaultValueSet = true;
  }
  if (parser.CheckTokenSymbol("MIN") || parser.CheckTokenSymbol("MINIMUM")) {
    parser.NextToken();
    field.FMinimumValue = ParseConstraintValue("minimum");
    field.FMinimumValueSet = true;
  }
  if (parser.CheckTokenSymbol("MAX") || parser.CheckTokenSymbol("MAXIMUM")) {
    parser.NextToken();
    field.FMaximumValue = ParseConstraintValue("maximum");
    field.FMaximumValueSet = true;
  }
  if (parser.CheckTokenSymbol("CHARCASE")) {
    parser.NextToken();
    if (parser.CheckTokenSymbol("UPPER"))
      field.FCharCase = ccUpper;
    else if (parser.CheckTokenSymbol("LOWER"))
      field.FCharCase = ccLower;
    else if (parser.CheckTokenSymbol("NOCHANGE"))
      field.FCharCase = ccNoChange;
    else
      parser.ExpectedExpressionError("UPPER, LOWER, or NOCHANGE");
    field.FCharCaseSet = true;
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("COMPRESS")) {
    parser.NextToken();
    const int32_t level = ParseInteger();
    // The level is capped before it is narrowed to a byte: 300 is stored as 255, where a plain
    // cast would turn 256 into 0.
    field.FCompression = static_cast<uint8_t>(level > 255 ? 255 : level);
    field.FCompressionSet = true;
  }
}

// Builds a new field token with just the name, the literal, the source position and the source
// object. The data type that ParseCreateField may have put on the original is not carried over.
std::unique_ptr<TExpToken> TDataQuery::CopyColumnToken(const TExpToken& name) {
  auto copy = std::make_unique<TExpToken>();
  copy->TokenType = etFIELD;
  copy->TokenOperator = eoFIELD;
  copy->TokenLiteral = name.TokenLiteral;
  copy->FieldName = name.FieldName;
  copy->Line = name.Line;
  copy->Column = name.Column;
  copy->SourceObject = name.SourceObject;
  return copy;
}

// Reads [CONSTRAINT name] [UNIQUE] [NOCASE] PRIMARY KEY (columns), then the index compression. The
// optional words count in this order only: after NOCASE, a UNIQUE fails the test for PRIMARY.
void TDataQuery::ParsePrimaryKey(TCreateIndex& index) {
  TExpressionParser& parser = Parser();
  // Saved before anything is consumed, so the position is that of the clause's first word.
  index.FLine = parser.CurLine();
  index.FColumn = parser.CurColumn();
  if (parser.CheckTokenSymbol("CONSTRAINT")) {
    // Two steps: one over the word CONSTRAINT, one over the constraint's name, which is not kept.
    parser.NextToken();
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("UNIQUE")) {
    index.FUnique = true;
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("NOCASE")) {
    index.FCaseInsensitive = true;
    parser.NextToken();
  }
  parser.ErrorIfNotSymbol("PRIMARY");
  parser.NextToken();
  parser.ErrorIfNotSymbol("KEY");
  parser.NextToken();
  ParseIndexFields(index);
  ParseIndexCompression(index);
}

// The opening parenthesis is handled here and not in ParseIndexColumns, because ParseTextIndex has
// to look behind it for an empty list first.
void TDataQuery::ParseIndexFields(TCreateIndex& index) {
  Parser().ErrorIfNotSkipToken('(');
  ParseIndexColumns(index);
}

// Expects the opening parenthesis to be consumed already, and consumes the closing one. At least
// one column is required, as the loop body runs before the first test for a comma.
void TDataQuery::ParseIndexColumns(TCreateIndex& index) {
  TExpressionParser& parser = Parser();
  do {
    auto column = std::make_unique<TCreateIndexField>(*this);
    parser.MarkExpression();
    column->FExpressionTokens = parser.ParseExpression8({});
    Verifier().CheckFieldTokenType(*column->FExpressionTokens);
    // Ascending is the default, so the word is skipped and nothing is recorded.
    if (parser.CheckTokenSymbol("ASC") || parser.CheckTokenSymbol("ASCENDING")) {
      parser.NextToken();
    } else if (parser.CheckTokenSymbol("DESC") || parser.CheckTokenSymbol("DESCENDING")) {
      column->FDescending = true;
      parser.NextToken();
    }
    column->FFieldName = column->FExpressionTokens->FieldName;
    column->FExpressionLiteral = parser.ExpressionAsString();
    index.FFieldsList.push_back(std::move(column));
  } while (parser.SkipToken(','));
  parser.ErrorIfNotSkipToken(')');
}

// Both parts are optional, and COMPRESS has to come before NOKEYSTATS. If neither is present,
// nothing is consumed and the index record keeps its defaults.
void TDataQuery::ParseIndexCompression(TCreateIndex& index) {
  TExpressionParser& parser = Parser();
  if (parser.CheckTokenSymbol("COMPRESS")) {
    parser.NextToken();
    if (parser.CheckTokenSymbol("FULL"))
      index.FCompressionLevel = kcFull;
    else if (parser.CheckTokenSymbol("DUPBYTE"))
      index.FCompressionLevel = kcDuplicateByte;
    else if (parser.CheckTokenSymbol("TRAILBYTE"))
      index.FCompressionLevel = kcTrailingByte;
    else if (parser.CheckTokenSymbol("NONE"))
      index.FCompressionLevel = kcNone;
    else
      parser.ExpectedExpressionError("FULL, DUPBYTE, TRAILBYTE, or NONE");
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("NOKEYSTATS")) {
    index.FNoKeyStats = true;
    parser.NextToken();
  }
}

// Accepts a string expression, not just a literal, and evaluates it during the parse with no
// cursor behind it. A NULL result becomes an empty string. ParseTableOptions reads TEXT INDEX
// ahead of LOCALE, so the evaluation uses FLocaleID as it stands before that clause.
std::string TDataQuery::ParseTextIndexText() {
  auto tree = Parser().ParseExpression5({});
  TExpressionVerifier& verifier = Verifier();
  verifier.VerifyExpression(*tree, false, false);
  verifier.CheckStringTypes(*tree, false);
  EvaluateExpTokens(*tree, nullptr, this, {}, static_cast<uint32_t>(FLocaleID));
  return tree->IsNull ? std::string() : std::string(TokenText(*tree));
}

// Starts on the word TEXT, whose position is saved for the index record. The column list may be
// empty, and STOP WORDS, SPACE CHARS and INCLUDE CHARS may follow in that order. Each of them sets
// its own flag, and any one flag makes TableOptions pass on all three settings.
void TDataQuery::ParseTextIndex() {
  TExpressionParser& parser = Parser();
  FCreateTextIndex = std::make_unique<TCreateIndex>(*this);
  FCreateTextIndex->FTextIndex = true;
  FCreateTextIndex->FLine = parser.CurLine();
  FCreateTextIndex->FColumn = parser.CurColumn();
  parser.NextToken();
  parser.ErrorIfNotSymbol("INDEX");
  parser.NextToken();
  parser.ErrorIfNotToken('(');
  parser.NextToken();
  // An empty pair of parentheses is valid and leaves FFieldsList empty, with the text index record
  // still created.
  if (parser.CheckToken(')')) {
    parser.NextToken();
  } else {
    ParseIndexColumns(*FCreateTextIndex);
  }
  if (parser.CheckTokenSymbol("STOP")) {
    parser.NextToken();
    parser.ErrorIfNotSymbol("WORDS");
    parser.NextToken();
    // The stated words replace the list held so far; they do not add to it.
    FStopWords.clear();
    const std::string words = ParseTextIndexText();
    SplitString(words, " ", FStopWords);
    // Two spaces in a row make the split produce an empty word, as in "the  a", so empty entries
    // are removed. An empty text thus gives an empty list with FStopWordsSet true, which still
    // counts as stated.
    FStopWords.erase(std::remove(FStopWords.begin(), FStopWords.end(), std::string()), FStopWords.end());
    FStopWordsSet = true;
  }
  if (parser.CheckTokenSymbol("SPACE")) {
    parser.NextToken();
    parser.ErrorIfNotSymbol("CHARS");
    parser.NextToken();
    FSpaceChars = StrToCharSet(ParseTextIndexText());
    FSpaceCharsSet = true;
  }
  if (parser.CheckTokenSymbol("INCLUDE")) {
    parser.NextToken();
    parser.ErrorIfNotSymbol("CHARS");
    parser.NextToken();
    FIncludeChars = StrToCharSet(ParseTextIndexText());
    FIncludeCharsSet = true;
  }
}

// The options are optional but come in a fixed order, each tested once, so one that is out of turn
// stays unread for the caller's closing check. CREATE TABLE and ALTER TABLE share this code;
// alterTable just lets NOBACKUP in.
void TDataQuery::ParseTableOptions(bool alterTable) {
  TExpressionParser& parser = Parser();
  if (parser.CheckTokenSymbol("TEXT"))
    ParseTextIndex();
  if (parser.CheckTokenSymbol("DESCRIPTION")) {
    parser.NextToken();
    FDescription = parser.TokenAsString();
    FDescriptionSet = true;
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("INDEX")) {
    parser.NextToken();
    parser.ErrorIfNotSymbol("PAGE");
    parser.NextToken();
    parser.ErrorIfNotSymbol("SIZE");
    parser.NextToken();
    FIndexPageSize = ParseInteger();
    FIndexPageSizeSet = true;
  }
  if (parser.CheckTokenSymbol("BLOB")) {
    parser.NextToken();
    parser.ErrorIfNotSymbol("BLOCK");
    parser.NextToken();
    parser.ErrorIfNotSymbol("SIZE");
    parser.NextToken();
    FBlobBlockSize = ParseInteger();
    FBlobBlockSizeSet = true;
  }
  if (parser.CheckTokenSymbol("LOCALE"))
    ParseLocaleOption();
  if (parser.CheckTokenSymbol("ENCRYPTED"))
    ParseEncryptionOption();
  // Up to two USER clauses are taken, with MAJOR and MINOR in either order. Naming the same one
  // twice keeps the later number, and a third clause is left unread.
  for (int version = 0; version < 2; ++version) {
    if (!parser.CheckTokenSymbol("USER"))
      break;
    parser.NextToken();
    // Remembered before the parser moves on, as the number comes two words later.
    const bool major = parser.CheckTokenSymbol("MAJOR");
    if (!major && !parser.CheckTokenSymbol("MINOR"))
      parser.ExpectedExpressionError("MAJOR or MINOR");
    parser.NextToken();
    parser.ErrorIfNotSymbol("VERSION");
    parser.NextToken();
    const int32_t value = ParseInteger();
    // Capped to the 16-bit field before the cast: 70000 becomes 65535 and not 4464.
    const uint16_t number = static_cast<uint16_t>(value > 65535 ? 65535 : value);
    if (major) {
      FUserMajorVersion = number;
      FUserMajorVersionSet = true;
    } else {
      FUserMinorVersion = number;
      FUserMinorVersionSet = true;
    }
  }
  if (parser.CheckTokenSymbol("LAST")) {
    parser.NextToken();
    parser.ErrorIfNotSymbol("AUTOINC");
    parser.NextToken();
    FLastAutoInc = ParseInteger();
    // ExecuteAlterTable returns at once unless this flag is set, so without it an ALTER TABLE with
    // just a LAST AUTOINC clause would change nothing.
    FStructureAltered = true;
  }
  // In CREATE TABLE the word is not consumed, so it meets the check for the closing parenthesis
  // instead.
  if (alterTable && parser.CheckTokenSymbol("NOBACKUP")) {
    FNoBackups = true;
    parser.NextToken();
  }
}

// Fills one index record and the name of the target table. UNIQUE has to come before NOCASE when
// both are given.
void TDataQuery::ParseCreateIndex() {
  TExpressionParser& parser = Parser();
  FCreateIndexes.push_back(std::make_unique<TCreateIndex>(*this));
  TCreateIndex& index = *FCreateIndexes.back();
  if (parser.CheckTokenSymbol("UNIQUE")) {
    FUniqueIndex = true;
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("NOCASE")) {
    FNoCaseIndex = true;
    parser.NextToken();
  }
  index.FUnique = FUniqueIndex;
  index.FCaseInsensitive = FNoCaseIndex;
  // A plain CREATE INDEX arrives here with the word INDEX already consumed. After UNIQUE or NOCASE
  // it is still ahead and has to be read.
  if (FUniqueIndex || FNoCaseIndex) {
    parser.ErrorIfNotSymbol("INDEX");
    parser.NextToken();
  }
  if (parser.CheckTokenSymbol("IF")) {
    parser.NextToken();
    parser.ErrorIfNotSymbol("NOT");
    parser.NextToken();
    parser.ErrorIfNotSymbol("EXISTS");
    parser.NextToken();
    FOnlyIfNotExists = true;
  }
  // Taken after IF NOT EXISTS, so the position points at the index name.
  index.FLine = parser.CurLine();
  index.FColumn = parser.CurColumn();
  if (!TokenIsName())
    parser.ExpectedExpressionError("index name");
  index.FIndexName = parser.TokenAsString();
  parser.NextToken();
  parser.ErrorIfNotSymbol("ON");
  parser.NextToken();
  FResultTableName = ParseTableName();
  ParseIndexFields(index);
  ParseIndexCompression(index);
  ParseEndOfStatement();
}

// Reads a comma-separated list of ADD, REDEFINE and DROP actions, then the table options. Each
// action adds one record to FCreateFields or FCreateIndexes, marked with what to do, in statement
// order. The list may be empty, which lets a statement consist of options alone.
void TDataQuery::ParseAlterTable() {
  TExpressionParser& parser = Parser();
  ParseOnlyIfExists();
  FResultTableName = ParseTableName();
  // Returns whether the condition was present and consumes it if so. ADD uses the IF NOT EXISTS
  // form, while REDEFINE and DROP use IF EXISTS.
  const auto parseIfExists = [&parser](bool notExists) {
    if (!parser.CheckTokenSymbol("IF"))
      return false;
    parser.NextToken();
    if (notExists) {
      parser.ErrorIfNotSymbol("NOT");
      parser.NextToken();
    }
    parser.ErrorIfNotSymbol("EXISTS");
    parser.NextToken();
    return true;
  };
  while (parser.CheckTokenSymbol("ADD") || parser.CheckTokenSymbol("REDEFINE") ||
         parser.CheckTokenSymbol("DROP")) {
    // Both answers are kept because the action word is consumed before they are needed.
    const bool add = parser.CheckTokenSymbol("ADD");
    const bool redefine = parser.CheckTokenSymbol("REDEFINE");
    parser.NextToken();
    if (add || redefine) {
      // Tested before the optional word COLUMN, so a key clause is not taken for a column name.
      if (PrimaryKeyAhead(parser)) {
        FCreateIndexes.push_back(std::make_unique<TCreateIndex>(*this));
        TCreateIndex& index = *FCreateIndexes.back();
        index.FAddIndex = add;
        index.FRedefineIndex = redefine;
        ParsePrimaryKey(index);
      } else {
        FCreateFields.push_back(std::make_unique<TCreateField>(*this));
        TCreateField& field = *FCreateFields.back();
        field.FAddField = add;
        field.FRedefineField = redefine;
        if (parser.CheckTokenSymbol("COLUMN"))
          parser.NextToken();
        if (add)
          field.FOnlyIfNotExists = parseIfExists(true);
        else
          field.FOnlyIfExists = parseIfExists(false);
        // ADD needs a type. REDEFINE can do without one, as in REDEFINE A NOT NULL.
        ParseCreateField(field, add, false);
        // Anything that is neither an end, a comma nor a known clause word is taken as the new
        // name. In REDEFINE A B INTEGER, A is read with no type, then B is read here along with
        // the type. In REDEFINE A NOT NULL the word NOT is in the stop list, so no second name is
        // read.
        if (redefine && !parser.CheckToken(TExpressionParser::tkEnd) && !parser.CheckToken(';') &&
            !parser.CheckToken(',') && !CheckAnySymbol(parser, kRedefineStops))
          ParseCreateField(field, false, true);
        // A comma means the action is complete, so neither a position nor constraints are looked
        // for.
        if (!parser.CheckToken(',')) {
          if (parser.CheckTokenSymbol("AT")) {
            parser.NextToken();
            // Saved before ParseInteger consumes the number, so that the error points at the
            // number itself.
            const int32_t line = parser.CurLine(), column = parser.CurColumn();
            const int32_t position = ParseInteger();
            // Position 0 would read as "no position" later and quietly put the column last.
            if (position < 1)
              Verifier().GeneralError(line, column, "AT column position must be greater than or equal to 1");
            // Positions count from 1, and larger values are capped to fit 16 bits: 70000 becomes
            // 65535.
            field.FAtPos = static_cast<uint16_t>(position > 65535 ? 65535 : position);
          }
          ParseFieldConstraints(field);
        }
      }
    } else if (parser.CheckTokenSymbol("CONSTRAINT") || parser.CheckTokenSymbol("PRIMARY")) {
      FCreateIndexes.push_back(std::make_unique<TCreateIndex>(*this));
      TCreateIndex& index = *FCreateIndexes.back();
      // Dropping the key needs no column list: the flag and the position are all that is recorded.
      index.FDropIndex = true;
      index.FLine = parser.CurLine();
      index.FColumn = parser.CurColumn();
      if (parser.CheckTokenSymbol("CONSTRAINT")) {
        // Steps over CONSTRAINT and then over its name, which is not kept, so the key is dropped
        // whatever name is given.
        parser.NextToken();
        parser.NextToken();
      }
      parser.ErrorIfNotSymbol("PRIMARY");
      parser.NextToken();
      parser.ErrorIfNotSymbol("KEY");
      parser.NextToken();
    } else {
      FCreateFields.push_back(std::make_unique<TCreateField>(*this));
      TCreateField& field = *FCreateFields.back();
      field.FDropField = true;
      if (parser.CheckTokenSymbol("COLUMN"))
        parser.NextToken();
      field.FOnlyIfExists = parseIfExists(false);
      // The type is optional here, since the name is enough to identify the column to drop.
      ParseCreateField(field, false, false);
    }
    // A missing comma ends the actions; what follows is read as table options.
    if (!parser.SkipToken(','))
      break;
  }
  ParseTableOptions(true);
  ParseEndOfStatement();
}

} // namespace qorvan
