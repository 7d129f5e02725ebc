/*
 * Exercises a single expression token: how it owns and resizes its value buffer, what two tokens
 * must share to compare equal, how arguments and operands link to their parent, and what a copy
 * carries over. DataSize and the buffer size are tied but separate: changing the data size resizes
 * the buffer, yet the buffer can also be grown or freed on its own, so the order of those calls
 * matters in several tests. Tokens own their children through unique_ptr, which is why the tests
 * keep raw pointers to look at a token after handing it over.
 */
#include "engine/expr/exp_token.h"

#include "engine/runtime/coding.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorvan {
namespace exp_token_test {

TEST(ExpToken, ValueBufferKeepsAFloorOf1024AndGrowsOnDemand) {
  TExpToken token;
  EXPECT_EQ(token.ValueBufferSize(), 1024);
  EXPECT_EQ(token.DataType, 0);
  token.Value()[5] = 0x7A;
  token.SetDataSize(600);
  EXPECT_EQ(token.ValueBufferSize(), 1024);
  token.SetDataSize(5000);
  EXPECT_EQ(token.ValueBufferSize(), 5000);
  EXPECT_EQ(token.Value()[5], 0x7A); // kept bytes keep their contents
  EXPECT_EQ(token.Value()[4999], 0); // added bytes are zero
  // The lower bound is the larger of 1024 and DataSize, here 5000, so a request for 3000 changes
  // nothing.
  token.SetValueBufferSize(3000);    // never shrinks above the floor
  EXPECT_EQ(token.ValueBufferSize(), 5000);
  // With DataSize 10 the bound falls back to 1024 and the buffer shrinks from 5000 to it; byte 5
  // lies in the part that is kept.
  token.SetDataSize(10);
  EXPECT_EQ(token.ValueBufferSize(), 1024);
  EXPECT_EQ(token.Value()[5], 0x7A);
  token.SetDataSize(0);
  EXPECT_EQ(token.Value(), nullptr);
  EXPECT_EQ(token.ValueBufferSize(), 0);
}

TEST(ExpToken, SettingTheSameDataSizeLeavesAFreedBufferFreed) {
  TExpToken token;
  token.SetDataSize(0); // already 0: nothing happens
  EXPECT_EQ(token.ValueBufferSize(), 1024);
  token.SetDataSize(4);
  // Frees the buffer but leaves DataSize at 4, so the next call sees an unchanged size and does
  // not allocate again. Code that frees a buffer this way cannot get it back by repeating the same
  // data size.
  token.SetValueBufferSize(0);
  token.SetDataSize(4);
  EXPECT_EQ(token.Value(), nullptr);
}

// Builds a constant whose value is the first size bytes at bytes, so bytes must have that many
// readable. For text, size counts the terminator: "ab" is passed with 3. SetDataSize has to run
// before the memcpy because it may reallocate the buffer.
std::unique_ptr<TExpToken> Constant(uint8_t type, const char* bytes, int32_t size, bool isNull) {
  auto token = std::make_unique<TExpToken>();
  token->TokenType = etCONST;
  token->TokenOperator = eoCONST;
  token->DataType = type;
  token->SetDataSize(size);
  std::memcpy(token->Value(), bytes, static_cast<size_t>(size));
  token->IsNull = isNull;
  return token;
}

TEST(ExpToken, ConstantsCompareTheirValueBytesEvenWhenNull) {
  auto a = Constant(1, "ab", 3, true);
  auto b = Constant(1, "ab", 3, true);
  auto c = Constant(1, "ax", 3, true);
  EXPECT_TRUE(a->Compare(*b));
  EXPECT_FALSE(a->Compare(*c));
  b->IsNull = false;
  EXPECT_FALSE(a->Compare(*b));
  // Bytes past DataSize do not count.
  auto d = Constant(1, "ab", 3, false);
  auto e = Constant(1, "ab", 3, false);
  // Index 10 is past the 3 data bytes but still inside the 1024-byte buffer, so the write is legal
  // and must not affect equality.
  e->Value()[10] = 9;
  EXPECT_TRUE(d->Compare(*e));
}

TEST(ExpToken, ColumnsCompareNamesIgnoringCaseAndNeverValues) {
  TExpToken a, b;
  for (TExpToken* t : {&a, &b}) {
    t->TokenType = etFIELD;
    t->TokenOperator = eoFIELD;
    t->DataType = 6;
    t->SetDataSize(4);
  }
  a.FieldName = "Codigo";
  b.FieldName = "CODIGO";
  a.SourceAlias = "prod";
  b.SourceAlias = "Prod";
  // The two columns now differ in both value and null flag, which would make constants unequal but
  // must not matter for fields.
  a.Value()[0] = 1;
  b.IsNull = true;
  EXPECT_TRUE(a.Compare(b));
  b.SourceAlias = "other";
  EXPECT_FALSE(a.Compare(b));
  // Puts the alias back to a match first, so that PartialLength is the sole difference left.
  b.SourceAlias = "PROD";
  b.PartialLength = 2;
  EXPECT_FALSE(a.Compare(b));
}

TEST(ExpToken, ArgumentListGrowsWithEmptyEntries) {
  TExpToken token;
  token.AddArgumentExpToken(std::make_unique<TExpToken>());
  token.AddArgumentExpToken(std::make_unique<TExpToken>());
  EXPECT_EQ(token.GetArgumentExpToken(5), nullptr);
  EXPECT_EQ(token.GetArgumentExpToken(-1), nullptr);
  auto fifth = std::make_unique<TExpToken>();
  TExpToken* raw = fifth.get();
  // Entries 0 and 1 exist, so storing at 5 has to create 2, 3 and 4 as null entries, giving a
  // count of 6.
  token.SetArgumentExpToken(5, std::move(fifth));
  ASSERT_EQ(token.ArgumentCount(), 6);
  for (int i = 2; i < 5; ++i)
    EXPECT_EQ(token.GetArgumentExpToken(i), nullptr) << i;
  EXPECT_EQ(token.GetArgumentExpToken(5), raw);
  EXPECT_EQ(raw->UpperExpToken(), &token);
  // Releasing hands ownership back and clears the parent link, but the slot stays as a null entry,
  // so later arguments keep their indexes.
  auto released = token.ReleaseArgumentExpToken(5);
  EXPECT_EQ(released.get(), raw);
  EXPECT_EQ(raw->UpperExpToken(), nullptr);
  EXPECT_EQ(token.ArgumentCount(), 6);
}

TEST(ExpToken, CopyTakesAttributesAndValueButNotPositionOrLinks) {
  TExpToken source;
  source.TokenLiteral = "Nome";
  source.TokenType = etFIELD;
  source.TokenOperator = eoFIELD;
  source.FieldName = "Nome";
  source.FieldNumber = 3;
  source.DataType = 1;
  // 2000 exceeds the default 1024, so a copy has to grow its own buffer; the mark at 1999 is the
  // very last byte.
  source.SetDataSize(2000);
  source.Value()[1999] = 'z';
  source.Line = 4;
  source.Column = 9;
  source.SetLeftExpToken(std::make_unique<TExpToken>());
  TExpToken into;
  into.Copy(source);
  // A new token made as a copy holds what Copy gives an empty one.
  const std::unique_ptr<TExpToken> made = TExpToken::CopyOf(source);
  for (const TExpToken* copy : {&into, made.get()}) {
    EXPECT_TRUE(copy->Compare(source));
    EXPECT_EQ(copy->TokenLiteral, "Nome");
    EXPECT_EQ(copy->FieldNumber, 3);
    EXPECT_EQ(copy->ValueBufferSize(), 2000);
    EXPECT_EQ(copy->Value()[1999], 'z');
    EXPECT_EQ(copy->Value()[0], 0);
    EXPECT_EQ(copy->Line, 0);
    EXPECT_EQ(copy->Column, 0);
    EXPECT_EQ(copy->LeftExpToken(), nullptr);
  }
}

TEST(ExpToken, AValueCopyTakesTheBufferAsItStands) {
  // Buffers of every state: the default 1024 zero bytes with a value, a freed one, a grown one.
  auto number = Constant(2, "\x07\0", 2, false);
  auto freed = Constant(2, "\x07\0", 2, true);
  // DataSize stays 2 while the buffer is gone. The copy must reproduce that pair, not allocate a
  // buffer to suit the data size.
  freed->SetValueBufferSize(0);
  auto grown = Constant(1, "abc", 4, false);
  grown->SetValueBufferSize(3000);
  // Byte 2999 is far beyond the 4 data bytes, so the memcmp below fails if the copy stops at
  // DataSize.
  grown->Value()[2999] = 'q';
  for (const TExpToken* source : {number.get(), freed.get(), grown.get()}) {
    auto copy = TExpToken::ValueCopyOf(*source);
    EXPECT_EQ(copy->ValueBufferSize(), source->ValueBufferSize());
    EXPECT_EQ(copy->DataSize(), source->DataSize());
    EXPECT_EQ(copy->DataType, source->DataType);
    EXPECT_EQ(copy->IsNull, source->IsNull);
    EXPECT_EQ(copy->TokenType, etNULL) << "only the value is taken";
    if (source->ValueBufferSize() > 0)
      EXPECT_EQ(std::memcmp(copy->Value(), source->Value(), size_t(source->ValueBufferSize())), 0);
    else
      EXPECT_EQ(copy->Value(), nullptr);
  }
}

TEST(ExpToken, LongTextIsHandedToCustomFunctionsAsAMemoReference) {
  std::string text513(513, 'a');
  // 513 characters plus the terminator make 514 data bytes, which are passed by reference; the 513
  // bytes of text512 further down are still passed inline.
  auto memo = Constant(1, text513.c_str(), 514, false);
  EXPECT_EQ(memo->GetParamDataType(), 3);
  EXPECT_EQ(memo->GetParamSubType(), 22);
  EXPECT_EQ(memo->GetParamDataSize(), TExpToken::kParamBlobRefSize);
  std::vector<uint8_t> out(static_cast<size_t>(memo->GetParamDataSize()));
  memo->CopyParamValue(out.data());
  EXPECT_EQ(GetFixed32(out.data()), 514u); // its own subtype is not memo: the whole DataSize
  // The reference is a 4-byte length followed by the pointer. Offset 4 may be misaligned for a
  // pointer, hence memcpy. The address is the token's own buffer, so it is good only while that
  // buffer exists.
  const uint8_t* address = nullptr;
  std::memcpy(&address, out.data() + 4, sizeof address);
  EXPECT_EQ(address, memo->Value());

  memo->SubType = 22; // a real memo hands its length without the terminator
  memo->CopyParamValue(out.data());
  EXPECT_EQ(GetFixed32(out.data()), 513u);

  std::string text512(512, 'b');
  auto plain = Constant(1, text512.c_str(), 513, false);
  EXPECT_EQ(plain->GetParamDataType(), 1);
  EXPECT_EQ(plain->GetParamSubType(), 0);
  ASSERT_EQ(plain->GetParamDataSize(), 513);
  // The 0xFF fill leaves no stray zero byte: the string ends at 512 characters only if the
  // terminator was copied too.
  std::vector<uint8_t> bytes(513, 0xFF);
  plain->CopyParamValue(bytes.data());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data())), text512);
}

TEST(ExpToken, FreesVeryDeepTreesWithoutRecursing) {
  auto root = std::make_unique<TExpToken>();
  TExpToken* tip = root.get();
  for (int i = 0; i < 200000; ++i) {
    tip->SetLeftExpToken(std::make_unique<TExpToken>());
    tip = tip->LeftExpToken();
    // Drops the default buffer at once; 200000 tokens of 1024 bytes would otherwise hold about 200
    // MB.
    tip->SetValueBufferSize(0);
  }
  root.reset(); // would overflow the stack if the destructor recursed
  SUCCEED();
}

} // namespace exp_token_test
} // namespace qorvan
