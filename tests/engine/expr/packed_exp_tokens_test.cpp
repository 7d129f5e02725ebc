/*
 * Checks the packed byte form of expression trees: packing, unpacking, the layout of the records,
 * the old and new numbering of token kinds, and the refusal of damaged input. Small builders make
 * trees by hand, with parents owning their operands and arguments through moved pointers. The
 * round-trip test packs each tree, unpacks it and hands both to a recursive comparison. The layout
 * and numbering tests read the bytes directly, while the last test damages a good buffer and
 * expects an engine error and no tree.
 */
#include "engine/expr/packed_exp_tokens.h"

#include "engine/expr/exp_tree.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qorvan {
namespace packed_exp_tokens_test {

using Ptr = std::unique_ptr<TExpToken>;

Ptr Token(TExpTokenType type, TExpOperator op, const std::string& literal) {
  auto token = std::make_unique<TExpToken>();
  token->TokenType = type;
  token->TokenOperator = op;
  token->TokenLiteral = literal;
  return token;
}

// The alias, line and column get non-default values, so the checks for "" and 0 in ExpectSameTree
// would fail if the packed form carried them.
Ptr Field(const std::string& name, uint16_t number, uint8_t dataType = dtInteger) {
  Ptr token = Token(etFIELD, eoFIELD, name);
  token->FieldName = name;
  token->FieldNumber = number;
  token->DataType = dataType;
  token->SetDataSize(dataType == dtString ? 21 : 4);
  token->SourceAlias = "t";
  token->Line = 3;
  token->Column = 7;
  return token;
}

Ptr Int(int32_t value) {
  Ptr token = Token(etCONST, eoCONST, std::to_string(value));
  token->DataType = dtInteger;
  token->SetDataSize(4);
  // The cast keeps the bit pattern of a negative value: -3 is stored as 0xFFFFFFFD.
  PutFixed32(token->Value(), static_cast<uint32_t>(value));
  return token;
}

Ptr Text(const std::string& text) {
  Ptr token = Token(etCONST, eoCONST, "'" + text + "'");
  token->DataType = dtString;
  // The size counts the terminating zero, which the copy below also takes: "AB" has a data size of
  // 3.
  token->SetDataSize(static_cast<int32_t>(text.size()) + 1);
  std::memcpy(token->Value(), text.c_str(), text.size() + 1);
  return token;
}

Ptr Binary(TExpTokenType type, TExpOperator op, const std::string& literal, Ptr left, Ptr right) {
  Ptr token = Token(type, op, literal);
  token->DataType = dtBoolean;
  token->SetDataSize(2);
  token->SetLeftExpToken(std::move(left));
  token->SetRightExpToken(std::move(right));
  return token;
}

// Data type and size stay at the token's defaults here; a case that needs them sets them on the
// returned token.
Ptr WithArguments(TExpTokenType type, TExpOperator op, const std::string& literal,
                  std::vector<Ptr> arguments) {
  Ptr token = Token(type, op, literal);
  for (Ptr& argument : arguments)
    token->AddArgumentExpToken(std::move(argument));
  return token;
}

// Tokens are move-only, so they cannot come from an initializer list; they are taken by value and
// moved in. The comma fold runs left to right, which keeps the arguments in the order written.
template <typename... T> std::vector<Ptr> List(T... tokens) {
  std::vector<Ptr> list;
  (list.push_back(std::move(tokens)), ...);
  return list;
}

// Every item a record carries, compared token by token over the whole shape.
void ExpectSameTree(const TExpToken* a, const TExpToken* b) {
  // Both must be null or both set, so the next test needs to look at one side only. A fatal
  // assertion leaves just this level of the recursion; the callers go on comparing the rest.
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (a == nullptr)
    return;
  EXPECT_EQ(a->TokenLiteral, b->TokenLiteral);
  EXPECT_EQ(a->TokenType, b->TokenType);
  EXPECT_EQ(a->TokenOperator, b->TokenOperator);
  EXPECT_EQ(a->OptimizeLevel, b->OptimizeLevel);
  EXPECT_EQ(a->FieldName, b->FieldName);
  EXPECT_EQ(a->FieldNumber, b->FieldNumber);
  // Fatal because the memcmp below reads a's size from both buffers, and would run past b's if b
  // were smaller.
  ASSERT_EQ(a->DataSize(), b->DataSize());
  if (a->DataSize() > 0)
    EXPECT_EQ(std::memcmp(a->Value(), b->Value(), static_cast<size_t>(a->DataSize())), 0);
  EXPECT_EQ(a->IsNull, b->IsNull);
  EXPECT_EQ(a->PartialLength, b->PartialLength);
  EXPECT_EQ(a->CaseInsensitive, b->CaseInsensitive);
  EXPECT_EQ(a->Descending, b->Descending);
  EXPECT_EQ(a->DataType, b->DataType);
  EXPECT_EQ(a->SubType, b->SubType);
  EXPECT_EQ(a->DataDecimals, b->DataDecimals);
  // Not carried.
  EXPECT_EQ(b->SourceAlias, "");
  EXPECT_EQ(b->Line, 0);
  EXPECT_EQ(b->Column, 0);
  ExpectSameTree(a->LeftExpToken(), b->LeftExpToken());
  ExpectSameTree(a->RightExpToken(), b->RightExpToken());
  // Fatal for the same reason: the loop indexes b's arguments by a's count.
  ASSERT_EQ(a->ArgumentCount(), b->ArgumentCount());
  for (int i = 0; i < a->ArgumentCount(); ++i)
    ExpectSameTree(a->GetArgumentExpToken(i), b->GetArgumentExpToken(i));
}

TEST(PackedExpTokens, EveryKindOfTokenComesBackWhole) {
  struct Case {
    const char* name;
    std::function<Ptr()> make;
  };
  // Each case is a function rather than a tree, because tokens are move-only and an initializer
  // list can only copy its elements.
  const std::vector<Case> cases = {
      {"null token", [] { return Token(etNULL, eoNOTDEFINED, ""); }},
      {"unary NOT",
       [] {
         Ptr token = Token(etUNARY, eoNOT, "NOT");
         token->SetLeftExpToken(Binary(etBINARY, eoEQ, "=", Field("a", 1), Int(5)));
         return token;
       }},
      {"binary AND with optimise levels",
       [] {
         Ptr left = Binary(etBINARY, eoGT, ">", Field("a", 1), Int(-3));
         left->OptimizeLevel = olFull;
         left->Descending = true;
         Ptr token = Binary(etBINARY, eoAND, "AND", std::move(left),
                            Binary(etBINARY, eoLE, "<=", Field("b", 2), Int(70000)));
         token->OptimizeLevel = olPartial;
         return token;
       }},
      {"partial compare, case-insensitive",
       [] {
         Ptr token = Binary(etCOMPARE, eoEQ, "=", Field("name", 2, dtString), Text("AB"));
         token->PartialLength = 2;
         token->CaseInsensitive = true;
         return token;
       }},
      {"extended binary BETWEEN",
       [] { return WithArguments(etEXTBINARY, eoBETWEEN, "BETWEEN", List(Field("a", 1), Int(1), Int(9))); }},
      {"extended binary IN",
       [] {
         return WithArguments(etEXTBINARY, eoIN, "IN", List(Field("a", 1), Int(1), Int(2), Int(3), Int(4)));
       }},
      {"NULL constant",
       [] {
         Ptr token = Int(0);
         token->IsNull = true;
         token->TokenLiteral = "NULL";
         return token;
       }},
      {"BCD constant with decimals",
       [] {
         Ptr token = Token(etCONST, eoCONST, "12.50");
         token->DataType = dtBcd;
         token->DataDecimals = 2;
         token->SubType = 0;
         token->SetDataSize(34);
         // The 34 bytes all differ, running from 0 to 231, so a shifted, cut or reordered value
         // shows up in the comparison.
         for (int i = 0; i < 34; ++i)
           token->Value()[i] = static_cast<uint8_t>(i * 7);
         return token;
       }},
      {"long text constant", [] { return Text(std::string(3000, 'x')); }},
      {"tuple", [] { return Token(etTUPLE, eoTUPLE, "(1,2)"); }},
      {"function with three arguments",
       [] {
         Ptr token = WithArguments(etFUNC, eoSUBSTRING, "SUBSTRING",
                                   List(Field("name", 2, dtString), Int(1), Int(2)));
         token->DataType = dtString;
         token->SubType = 22;
         return token;
       }},
      {"function of a function",
       [] {
         return Binary(etBINARY, eoEQ, "=",
                       WithArguments(etFUNC, eoUPPER, "UPPER", List(Field("name", 2, dtString))), Text("X"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ptr tree = c.make();
    // Both passes pack the same tree. Comparing it afterwards also shows that packing with the old
    // numbering leaves the kinds in the source tree as they were.
    for (bool old : {false, true}) {
      std::vector<uint8_t> packed = PackExpTokens(tree.get(), old);
      Ptr back;
      // The returned count must cover the whole buffer, so no trailing record is left unread.
      ASSERT_EQ(UnpackExpTokens(packed, back), packed.size());
      // The unpacker is not told which numbering the bytes use, and a 4 or 5 is valid in both, so
      // the caller has to upgrade the kinds itself.
      if (old)
        UpgradeExpTokenTypes(back.get());
      ExpectSameTree(tree.get(), back.get());
    }
  }
}

TEST(PackedExpTokens, RecordsAndMarkersAsLaidOut) {
  // Nothing packs to nothing, and nothing unpacks to no tree.
  EXPECT_TRUE(PackExpTokens(nullptr).empty());
  Ptr none;
  EXPECT_EQ(UnpackExpTokens({}, none), 0u);
  EXPECT_EQ(none, nullptr);

  // A lone integer constant with literal 5: 111 + 1 + 0 + 4 bytes.
  Ptr five = Int(5);
  EXPECT_EQ(PackExpTokens(five.get()).size(), 116u);

  // a = 5: the root, then the column, then the constant; the markers hold the operands' offsets.
  Ptr comparison = Binary(etBINARY, eoEQ, "=", Field("a", 1), Int(5));
  std::vector<uint8_t> packed = PackExpTokens(comparison.get());
  // PackedRecordSize covers a token's own record without its operands, so the sizes add up to the
  // offsets at which the following records start.
  const size_t root = PackedRecordSize(*comparison);
  const size_t field = PackedRecordSize(*comparison->LeftExpToken());
  ASSERT_EQ(packed.size(), root + field + 116);
  // The markers are the last four items of the root's record: left, right, argument count, arguments.
  auto item32 = [&](size_t recordEnd, int fromEnd) {
    // Each of these last items takes 8 bytes, a 4-byte length and a 4-byte value. The + 4 steps
    // over the length: for fromEnd 2 the value is read at recordEnd - 12.
    return GetFixed32(&packed[recordEnd - 8 * fromEnd + 4]);
  };
  EXPECT_EQ(item32(root, 4), root);
  EXPECT_EQ(item32(root, 3), root + field);
  EXPECT_EQ(item32(root, 2), 0u);
  EXPECT_EQ(item32(root, 1), 0u);
  // The column's record starts with its literal "a" and its kind byte 5.
  EXPECT_EQ(GetFixed32(&packed[root]), 1u);
  EXPECT_EQ(packed[root + 4], 'a');
  EXPECT_EQ(GetFixed32(&packed[root + 5]), 1u);
  EXPECT_EQ(packed[root + 9], etFIELD);

  // A function with three arguments: operand markers 0, count 3, a non-zero arguments marker.
  Ptr function = WithArguments(etFUNC, eoSUBSTRING, "SUBSTRING", List(Field("a", 1), Int(1), Int(2)));
  packed = PackExpTokens(function.get());
  const size_t own = PackedRecordSize(*function);
  EXPECT_EQ(item32(own, 4), 0u);
  EXPECT_EQ(item32(own, 3), 0u);
  EXPECT_EQ(item32(own, 2), 3u);
  // The marker gives the offset of the first argument's record, which directly follows the
  // function's own.
  EXPECT_EQ(item32(own, 1), own);
}

TEST(PackedExpTokens, OldPeersGetTheOldNumbering) {
  // a BETWEEN 1 AND UPPER(b): kinds 4 (extended binary), 5 (column), 6 (constant), 8 (function).
  Ptr tree = WithArguments(
      etEXTBINARY, eoBETWEEN, "BETWEEN",
      List(Field("a", 1), Int(1), WithArguments(etFUNC, eoUPPER, "UPPER", List(Field("b", 2)))));
  auto kinds = [](const std::vector<uint8_t>& packed) {
    // Walk the records: each kind byte is the one-byte item after the literal.
    std::vector<int> found;
    size_t at = 0;
    while (at < packed.size()) {
      size_t p = at;
      // A record is 19 items, each a 4-byte length followed by that many bytes. Adding or removing
      // an item in the format means changing this number, or the walk drifts into the next record.
      size_t items[19];
      for (size_t& item : items) {
        const uint32_t n = GetFixed32(&packed[p]);
        item = p + 4;
        p += 4 + n;
      }
      found.push_back(packed[items[1]]);
      at = p;
    }
    return found;
  };
  // Records come parent first, then each argument with its own subtree: BETWEEN, a, 1, UPPER, b.
  EXPECT_EQ(kinds(PackExpTokens(tree.get(), false)), (std::vector<int>{4, 5, 6, 8, 5}));
  EXPECT_EQ(kinds(PackExpTokens(tree.get(), true)), (std::vector<int>{12, 4, 5, 10, 4}));
  EXPECT_TRUE(UsesOldTokenNumbering(40500));
  EXPECT_FALSE(UsesOldTokenNumbering(40600));

  // Renumbering works in place and holds until undone.
  DowngradeExpTokenTypes(tree.get());
  // Compared as plain numbers, since the same value means different kinds in the two numberings: 4
  // is a column in the old one and an extended binary in the new.
  EXPECT_EQ(static_cast<int>(tree->TokenType), 12);
  EXPECT_EQ(static_cast<int>(tree->GetArgumentExpToken(0)->TokenType), 4);
  EXPECT_EQ(static_cast<int>(tree->GetArgumentExpToken(2)->TokenType), 10);
  // Without the old flag the packer writes whatever kinds the tree holds, so a downgraded tree
  // gives the old bytes here too.
  EXPECT_EQ(kinds(PackExpTokens(tree.get(), false)), (std::vector<int>{12, 4, 5, 10, 4}));
  UpgradeExpTokenTypes(tree.get());
  EXPECT_EQ(tree->TokenType, etEXTBINARY);
  EXPECT_EQ(tree->GetArgumentExpToken(1)->TokenType, etCONST);
  EXPECT_EQ(tree->GetArgumentExpToken(2)->TokenType, etFUNC);
  DowngradeExpTokenTypes(nullptr);
  UpgradeExpTokenTypes(nullptr);
}

TEST(PackedExpTokens, MalformedBytesAreRefusedWithNoTree) {
  Ptr comparison = Binary(etBINARY, eoEQ, "=", Field("a", 1), Int(5));
  const std::vector<uint8_t> good = PackExpTokens(comparison.get());
  const size_t root = PackedRecordSize(*comparison);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  // Offsets follow from the layout: the root's literal "=" fills bytes 0 to 4, so byte 5 starts
  // the kind item's length, and root - 12 is the value of the argument count.
  const std::vector<Case> cases = {
      {"cut in the last record", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
      {"cut after the root", [&](std::vector<uint8_t>& b) { b.resize(root); }},
      {"a length past the end", [](std::vector<uint8_t>& b) { PutFixed32(&b[0], 0x7FFFFFF0u); }},
      {"kind item two bytes wide", [](std::vector<uint8_t>& b) { PutFixed32(&b[5], 2u); }},
      {"value shorter than its data size",
       [&](std::vector<uint8_t>& b) {
         // The constant's data size item (after literal, kind, operator, level, name, number).
         const size_t at = root + PackedRecordSize(*comparison->LeftExpToken()) + 5 + 5 + 5 + 5 + 4 + 6;
         // The size now claims 9 bytes while the value item still holds the integer's 4.
         PutFixed32(&b[at + 4], 9u);
       }},
      {"huge argument count",
       [&](std::vector<uint8_t>& b) { PutFixed32(&b[root - 8 + 4 - 8], 0x10000000u); }},
      {"field number above 1,024",
       [&](std::vector<uint8_t>& b) {
         const size_t at = root + 5 + 5 + 5 + 5 + 4; // column: literal "a", kind, operator, level, name ""
         PutFixed16(&b[at + 4], 1025);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that one case's damage does not reach the next.
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    Ptr tree;
    try {
      UnpackExpTokens(bytes, tree);
      ADD_FAILURE() << "accepted";
    } catch (const EQORVANEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), QORVAN_REMOTEINVREQUEST);
    }
    EXPECT_EQ(tree, nullptr);
  }

  // Depth and token count are capped.
  Ptr deep = Int(1);
  // Each round wraps the tree in another unary minus, ending with 301 tokens on 301 levels.
  for (int i = 0; i < 300; ++i) {
    Ptr up = Token(etUNARY, eoMINUS, "-");
    up->SetLeftExpToken(std::move(deep));
    deep = std::move(up);
  }
  Ptr tree;
  EXPECT_THROW(UnpackExpTokens(PackExpTokens(deep.get()), tree), EQORVANEngineError);
  TPackedTreeLimits few;
  // The good buffer holds three tokens, =, a and 5, so a limit of 2 is one short.
  few.MaxTokens = 2;
  EXPECT_THROW(UnpackExpTokens(good, tree, few), EQORVANEngineError);
  EXPECT_EQ(tree, nullptr);
}

} // namespace packed_exp_tokens_test
} // namespace qorvan
