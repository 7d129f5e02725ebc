/*
 * Parses a filter text once into a tree of conditions, then evaluates that tree for whatever
 * record the caller's field reader stands on. Construction runs the parser, which pulls tokens one
 * at a time, builds nodes and collects the field names it meets; bad syntax raises there. Evaluate
 * walks the tree without changing it, fetching field values through the reader as it needs them.
 * Literals keep their text in the tree and are converted at each comparison, since the type comes
 * from the field on the other side.
 */
#include "platform/data/filter_expression.h"

#include "platform/data/db_error.h"
#include "platform/data/value_text.h"

#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"

#include <cctype>

namespace platform {

// Or, And and Compare use both children, Not only Left. Field, Literal and Null are leaves.
struct TFilterExpression::TNode {
  enum class TKind { Or, And, Not, Compare, Field, Literal, Null } Kind;
  std::string Op;   // comparison operator
  std::string Text; // field name or literal text
  // True for quoted text only. Numbers, TRUE and FALSE leave it false, which decides how
  // LiteralFor reads them and whether a trailing '*' counts as a wildcard.
  bool TextLiteral = false;
  std::unique_ptr<TNode> Left, Right;
};

namespace {

using TNode = TFilterExpression::TNode;

struct TToken {
  enum class TKind { End, Name, Text, Number, Op, LParen, RParen } Kind = TKind::End;
  std::string Text;
};

// A recursive descent parser with one method per precedence level, loosest first: OR, AND, NOT,
// comparison. FToken is the token not yet consumed, and each method leaves it on the first token
// after its own part. "A OR B AND NOT C" becomes Or(A, And(B, Not(C))).
class TParser {
public:
  TParser(const std::string& text, std::vector<std::string>& names) : FText(text), FNames(names) {
    Advance();
  }

  std::unique_ptr<TNode> ParseAll() {
    auto node = ParseOr();
    // Anything left after a complete condition is an error, such as the 2 in "A = 1 2".
    if (FToken.Kind != TToken::TKind::End) {
      Fail("unexpected '" + FToken.Text + "'");
    }
    return node;
  }

private:
  [[noreturn]] void Fail(const std::string& reason) { DatabaseErrorFmt(msg::InvalidFilter, reason); }

  // Matches names only, so quoted 'and' is never a keyword. Bracketed names are Name tokens too,
  // which is why callers test FBracketed first.
  static bool IsWord(const TToken& t, const char* word) {
    return t.Kind == TToken::TKind::Name && qorvan::CompareTextIgnoreCase(t.Text, word) == 0;
  }

  void Advance() {
    // The character functions are undefined for negative values, so bytes of accented letters are
    // cast to unsigned char here and below.
    while (FPos < FText.size() && std::isspace(static_cast<unsigned char>(FText[FPos]))) {
      ++FPos;
    }
    FToken = TToken();
    if (FPos >= FText.size()) {
      return;
    }
    char c = FText[FPos];
    if (c == '(' || c == ')') {
      FToken.Kind = c == '(' ? TToken::TKind::LParen : TToken::TKind::RParen;
      FToken.Text = std::string(1, c);
      ++FPos;
    } else if (c == '\'') {
      FToken.Kind = TToken::TKind::Text;
      ++FPos;
      for (;;) {
        if (FPos >= FText.size()) {
          Fail("unterminated text");
        }
        if (FText[FPos] == '\'') {
          // A doubled quote stands for one quote inside the text: 'O''Neil' reads as O'Neil.
          if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
            FToken.Text += '\'';
            FPos += 2;
            continue;
          }
          ++FPos;
          break;
        }
        FToken.Text += FText[FPos++];
      }
    } else if (c == '[') {
      size_t end = FText.find(']', FPos);
      if (end == std::string::npos) {
        Fail("unterminated name");
      }
      FToken.Kind = TToken::TKind::Name;
      FToken.Text = FText.substr(FPos + 1, end - FPos - 1);
      FPos = end + 1;
      // Returns before the reset at the end of the method, so the flag describes the current
      // token. It lets [AND] or [Null] name a field.
      FBracketed = true;
      return;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
      FToken.Kind = TToken::TKind::Number;
      // A minus is taken only as the first character, so "5-3" gives the tokens 5 and -3, which
      // the parser rejects because there is no arithmetic.
      while (FPos < FText.size() && (std::isdigit(static_cast<unsigned char>(FText[FPos])) ||
                                     FText[FPos] == '.' || (FText[FPos] == '-' && FToken.Text.empty()))) {
        FToken.Text += FText[FPos++];
      }
      if (FToken.Text == "-" || FToken.Text == ".") {
        Fail("bad number");
      }
    } else if (c == '<' || c == '>' || c == '=' || c == '!') {
      FToken.Kind = TToken::TKind::Op;
      FToken.Text = std::string(1, c);
      ++FPos;
      if (FPos < FText.size() && (FText[FPos] == '=' || (c == '<' && FText[FPos] == '>'))) {
        FToken.Text += FText[FPos++];
      }
      if (FToken.Text == "!") {
        Fail("unexpected '!'");
      }
      // Both spellings of "not equal" become one, so Compare has a single form to test.
      if (FToken.Text == "!=") {
        FToken.Text = "<>";
      }
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80) {
      FToken.Kind = TToken::TKind::Name;
      // Bytes from 0x80 up count as letters, so accented UTF-8 names work without brackets. Names
      // with blanks or punctuation need them.
      while (FPos < FText.size() && (std::isalnum(static_cast<unsigned char>(FText[FPos])) ||
                                     FText[FPos] == '_' || static_cast<unsigned char>(FText[FPos]) >= 0x80)) {
        FToken.Text += FText[FPos++];
      }
    } else {
      Fail(std::string("unexpected '") + c + "'");
    }
    FBracketed = false;
  }

  std::unique_ptr<TNode> Binary(TNode::TKind kind, std::unique_ptr<TNode> left,
                                std::unique_ptr<TNode> right) {
    auto node = std::make_unique<TNode>();
    node->Kind = kind;
    node->Left = std::move(left);
    node->Right = std::move(right);
    return node;
  }

  std::unique_ptr<TNode> ParseOr() {
    auto left = ParseAnd();
    // The loop groups from the left: "A OR B OR C" becomes Or(Or(A, B), C).
    while (!FBracketed && IsWord(FToken, "OR")) {
      Advance();
      left = Binary(TNode::TKind::Or, std::move(left), ParseAnd());
    }
    return left;
  }

  std::unique_ptr<TNode> ParseAnd() {
    auto left = ParseNot();
    while (!FBracketed && IsWord(FToken, "AND")) {
      Advance();
      left = Binary(TNode::TKind::And, std::move(left), ParseNot());
    }
    return left;
  }

  std::unique_ptr<TNode> ParseNot() {
    if (!FBracketed && IsWord(FToken, "NOT")) {
      Advance();
      // Calls itself, so "NOT NOT A" is accepted. As the operand includes a whole comparison, "NOT
      // A = 1" means Not(A = 1).
      return Binary(TNode::TKind::Not, ParseNot(), nullptr);
    }
    return ParseComparison();
  }

  std::unique_ptr<TNode> ParseComparison() {
    // Parentheses group conditions, not operands: in "(A) = 1" the group ends at ')' and ParseAll
    // then rejects the '='.
    if (FToken.Kind == TToken::TKind::LParen) {
      Advance();
      auto inner = ParseOr();
      if (FToken.Kind != TToken::TKind::RParen) {
        Fail("missing ')'");
      }
      Advance();
      return inner;
    }
    auto left = ParseOperand();
    if (FToken.Kind != TToken::TKind::Op) {
      // A field may stand alone and is then tested as a boolean. A lone literal or NULL is
      // refused, so evaluation never meets one as a condition.
      if (left->Kind != TNode::TKind::Field) {
        Fail("a comparison is missing");
      }
      return left;
    }
    std::string op = FToken.Text;
    Advance();
    auto node = Binary(TNode::TKind::Compare, std::move(left), ParseOperand());
    node->Op = op;
    return node;
  }

  std::unique_ptr<TNode> ParseOperand() {
    auto node = std::make_unique<TNode>();
    switch (FToken.Kind) {
    case TToken::TKind::Text:
      node->Kind = TNode::TKind::Literal;
      node->TextLiteral = true;
      node->Text = FToken.Text;
      break;
    case TToken::TKind::Number:
      node->Kind = TNode::TKind::Literal;
      node->Text = FToken.Text;
      break;
    case TToken::TKind::Name:
      // The keyword tests come before the field case, otherwise NULL or TRUE would be recorded as
      // a field name.
      if (!FBracketed && IsWord(FToken, "NULL")) {
        node->Kind = TNode::TKind::Null;
      } else if (!FBracketed && (IsWord(FToken, "TRUE") || IsWord(FToken, "FALSE"))) {
        node->Kind = TNode::TKind::Literal;
        node->Text = IsWord(FToken, "TRUE") ? "True" : "False";
      } else if (!FBracketed && (IsWord(FToken, "AND") || IsWord(FToken, "OR") || IsWord(FToken, "NOT"))) {
        Fail("unexpected '" + FToken.Text + "'");
      } else {
        node->Kind = TNode::TKind::Field;
        node->Text = FToken.Text;
        // Names are kept in order of appearance with repeats, so "A = 1 OR A = 2" lists A twice.
        FNames.push_back(FToken.Text);
      }
      break;
    default:
      Fail(FToken.Kind == TToken::TKind::End ? "unexpected end" : "unexpected '" + FToken.Text + "'");
    }
    Advance();
    return node;
  }

  // Held by reference, so the text must outlive the parser.
  const std::string& FText;
  std::vector<std::string>& FNames;
  size_t FPos = 0;
  TToken FToken;
  bool FBracketed = false;
};

// One side of a comparison, ready for use. Type stays ftUnknown for literals.
struct TOperand {
  TVariant Value;
  TFieldType Type = ftUnknown;
  bool IsNullLiteral = false;
  bool IsTextLiteral = false;
};

TOperand Resolve(const TNode& node, const TFilterExpression::TFieldReader& reader) {
  TOperand operand;
  switch (node.Kind) {
  case TNode::TKind::Field:
    // The reader receives Type along with the name, so it can report the field's type next to its
    // value.
    operand.Value = reader(node.Text, operand.Type);
    break;
  case TNode::TKind::Null:
    operand.IsNullLiteral = true;
    operand.Value = TVariant::Null();
    break;
  default:
    operand.IsTextLiteral = node.TextLiteral;
    operand.Value = TVariant(node.Text);
    break;
  }
  return operand;
}

// A literal read against the other side's field type.
TVariant LiteralFor(const TOperand& literal, TFieldType type, const TFormatSettings& fs) {
  const std::string text = literal.Value.AsString(fs);
  TFormatSettings pointSettings = fs;
  // Unquoted numbers are filter syntax and use a point in every locale, while quoted text follows
  // the user's settings: with a decimal comma, 1.5 and '1,5' mean the same number.
  if (!literal.IsTextLiteral) {
    pointSettings.DecimalSeparator = '.';
  }
  switch (type) {
  case ftDate:
  case ftTime:
  case ftDateTime:
  case ftTimeStamp:
    return TVariant::Date(TextToDateTime(text, fs));
  case ftBoolean:
    return TVariant(TextToBoolean(text));
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftAutoInc:
  case ftLargeint:
  case ftFloat:
  case ftCurrency:
  case ftBCD:
    return TVariant(TextToFloat(text, pointSettings));
  default:
    // For text and other types a quoted literal stays text, but an unquoted number becomes a
    // float.
    return literal.IsTextLiteral ? literal.Value : TVariant(TextToFloat(text, pointSettings));
  }
}

bool Compare(const TNode& node, const TFilterExpression::TFieldReader& reader, const TFilterOptions& options,
             const TFormatSettings& fs) {
  TOperand left = Resolve(*node.Left, reader);
  TOperand right = Resolve(*node.Right, reader);
  const std::string& op = node.Op;
  // Must come before the empty-value test below, which would make "A = NULL" false for every
  // record. With the NULL keyword only = and <> can match.
  if (left.IsNullLiteral || right.IsNullLiteral) {
    const TOperand& other = left.IsNullLiteral ? right : left;
    if (op == "=") {
      return other.Value.IsClear();
    }
    if (op == "<>") {
      return !other.Value.IsClear();
    }
    return false;
  }
  // An empty field matches no comparison with a value, not even <>. NOT turns that false into
  // true, so "NOT A = 1" holds when A is empty.
  if (left.Value.IsClear() || right.Value.IsClear()) {
    return false;
  }
  // Literals take the type of the field they are compared with.
  // A literal that does not read as the other side's type matches nothing.
  bool leftField = node.Left->Kind == TNode::TKind::Field;
  bool rightField = node.Right->Kind == TNode::TKind::Field;
  try {
    if (leftField && !rightField) {
      right.Value = LiteralFor(right, left.Type, fs);
    } else if (rightField && !leftField) {
      left.Value = LiteralFor(left, right.Type, fs);
    } else if (!leftField && !rightField) {
      // With no field to give a type, unquoted literals are read as numbers and quoted ones stay
      // text. Two fields are compared as they come.
      left.Value = left.IsTextLiteral ? left.Value : LiteralFor(left, ftFloat, fs);
      right.Value = right.IsTextLiteral ? right.Value : LiteralFor(right, ftFloat, fs);
    }
  } catch (const std::exception&) {
    return false;
  }
  bool caseInsensitive = options.count(TFilterOption::foCaseInsensitive) != 0;
  int c = 0;
  if (left.Value.Type() == TVarType::varString && right.Value.Type() == TVarType::varString) {
    // In CP1252 a character is one byte, so the wildcard cut below counts whole characters.
    std::string a = qorvan::Utf8ToCp1252(left.Value.AsString(fs));
    std::string b = qorvan::Utf8ToCp1252(right.Value.AsString(fs));
    bool partial = options.count(TFilterOption::foNoPartialCompare) == 0 && (op == "=" || op == "<>");
    // A trailing '*' in a quoted literal compares only the start. For 'Sm*' the value "Smith" is
    // cut to "Sm" and is equal; "S" is shorter, stays whole and is not. '*' alone cuts the value
    // to nothing and so equals any text that gets this far. A star coming from a field is an
    // ordinary character.
    if (partial && right.IsTextLiteral && !b.empty() && b.back() == '*') {
      b.pop_back();
      if (a.size() > b.size()) {
        a.resize(b.size());
      }
    } else if (partial && left.IsTextLiteral && !a.empty() && a.back() == '*') {
      a.pop_back();
      if (b.size() > a.size()) {
        b.resize(a.size());
      }
    }
    c = qorvan::CompareLocaleStr(fs.LocaleID, a, b, caseInsensitive);
  } else {
    try {
      c = CompareVariants(left.Value, right.Value, caseInsensitive, fs);
    } catch (const std::exception&) {
      // Values that cannot be compared count as no match, so one odd record does not stop the
      // filtering.
      return false;
    }
  }
  if (op == "=") {
    return c == 0;
  }
  if (op == "<>") {
    return c != 0;
  }
  if (op == "<") {
    return c < 0;
  }
  if (op == "<=") {
    return c <= 0;
  }
  if (op == ">") {
    return c > 0;
  }
  return c >= 0;
}

bool EvaluateNode(const TNode& node, const TFilterExpression::TFieldReader& reader,
                  const TFilterOptions& options, const TFormatSettings& fs) {
  switch (node.Kind) {
  case TNode::TKind::Or:
    // The right side is skipped when the left already decides, so the reader may not be asked for
    // every field in the filter.
    return EvaluateNode(*node.Left, reader, options, fs) || EvaluateNode(*node.Right, reader, options, fs);
  case TNode::TKind::And:
    return EvaluateNode(*node.Left, reader, options, fs) && EvaluateNode(*node.Right, reader, options, fs);
  case TNode::TKind::Not:
    return !EvaluateNode(*node.Left, reader, options, fs);
  case TNode::TKind::Compare:
    return Compare(node, reader, options, fs);
  case TNode::TKind::Field: {
    TFieldType type = ftUnknown;
    TVariant v = reader(node.Text, type);
    // An empty field counts as false and is tested before the conversion to boolean.
    return !v.IsClear() && v.AsBoolean(fs);
  }
  default:
    return false;
  }
}

} // namespace

TFilterExpression::TFilterExpression(const std::string& text) {
  // This copy lives until parsing ends, as the parser's reference requires. Surrounding blanks are
  // skipped by the tokenizer.
  std::string trimmed = text;
  TParser parser(trimmed, FNames);
  // Raises on a bad filter, including an empty one ("unexpected end"), so a constructed object has
  // a root for Evaluate to follow.
  FRoot = parser.ParseAll();
}

// Defined here because destroying the tree needs the full definition of TNode, which this source
// file holds.
TFilterExpression::~TFilterExpression() = default;

bool TFilterExpression::Evaluate(const TFieldReader& fieldValue, const TFilterOptions& options,
                                 const TFormatSettings& fs) const {
  return EvaluateNode(*FRoot, fieldValue, options, fs);
}

} // namespace platform
