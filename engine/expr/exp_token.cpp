/*
 * Manages what one expression node owns: its value buffer, its operands and arguments, and a
 * cached LIKE matcher. The buffer and FDataSize are separate state and can disagree, so comparing
 * or copying value bytes checks the size against the buffer first. Children enter through setters
 * that write the parent link and leave through Release methods that clear it. Copy takes the
 * attributes and ends in CopyValue, while TakeValue trades buffers instead. The parameter methods
 * share one test, IsLongParamText, to choose between passing bytes and passing a reference.
 */
#include "engine/expr/exp_token.h"

#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/locale_compare.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

TExpToken::TExpToken() {
  SetValueBufferSize(513);
}

TExpToken::~TExpToken() {
  // Move the subtree into a work list and free it node by node, so that a deep chain of operands
  // never recurses through destructors.
  std::vector<std::unique_ptr<TExpToken>> pending;
  auto take = [&pending](TExpToken& token) {
    if (token.FLeft)
      pending.push_back(std::move(token.FLeft));
    if (token.FRight)
      pending.push_back(std::move(token.FRight));
    for (auto& argument : token.FArguments)
      if (argument)
        pending.push_back(std::move(argument));
    token.FArguments.clear();
  };
  take(*this);
  while (!pending.empty()) {
    // The entry is moved out and popped before take pushes the children; popping afterwards would
    // drop a child instead. When token dies at the end of the pass its links are empty, so its own
    // destructor queues nothing.
    std::unique_ptr<TExpToken> token = std::move(pending.back());
    pending.pop_back();
    take(*token);
  }
}

void TExpToken::SetValueBufferSize(int32_t size) {
  if (size <= 0) {
    // Swapping with an empty temporary releases the memory; clear would keep the capacity.
    std::vector<uint8_t>().swap(FValue);
    return;
  }
  if (size <= kMinValueBufferSize) {
    FValue.resize(kMinValueBufferSize);
    FValue.shrink_to_fit();
    return;
  }
  if (size > ValueBufferSize())
    FValue.resize(static_cast<size_t>(size));
}

// The reference points at the cached matcher, so a later call with another pattern, escape or
// locale invalidates it.
const TLikePattern& TExpToken::LikePattern(uint32_t localeID, std::string_view pattern, char escape) {
  if (!FLikePattern || !FLikePattern->BuiltFrom(localeID, pattern, escape))
    FLikePattern = std::make_unique<TLikePattern>(localeID, pattern, escape);
  return *FLikePattern;
}

// The buffer is sized before FDataSize is stored, so the old size still stands if the allocation
// throws. An unchanged size returns early and leaves the buffer alone; a change to 0 frees it.
void TExpToken::SetDataSize(int32_t size) {
  if (size == FDataSize)
    return;
  SetValueBufferSize(size);
  FDataSize = size;
}

// The assignment destroys any previous left operand with its subtree, so a caller that still needs
// it must release it first.
void TExpToken::SetLeftExpToken(std::unique_ptr<TExpToken> token) {
  if (token)
    token->FUpper = this;
  FLeft = std::move(token);
}

void TExpToken::SetRightExpToken(std::unique_ptr<TExpToken> token) {
  if (token)
    token->FUpper = this;
  FRight = std::move(token);
}

// Clearing FUpper keeps the detached subtree from pointing at a parent that may be destroyed
// before it. The move leaves the member null, so a second call returns nullptr.
std::unique_ptr<TExpToken> TExpToken::ReleaseLeftExpToken() {
  if (FLeft)
    FLeft->FUpper = nullptr;
  return std::move(FLeft);
}

std::unique_ptr<TExpToken> TExpToken::ReleaseRightExpToken() {
  if (FRight)
    FRight->FUpper = nullptr;
  return std::move(FRight);
}

TExpToken* TExpToken::GetArgumentExpToken(int index) const {
  if (index < 0 || index >= ArgumentCount())
    return nullptr;
  return FArguments[static_cast<size_t>(index)].get();
}

// A negative index is ignored, and the token, taken by value, is freed with the call. Storing at
// index 3 in a list of one entry grows it to four, with entries 1 and 2 empty.
void TExpToken::SetArgumentExpToken(int index, std::unique_ptr<TExpToken> token) {
  if (index < 0)
    return;
  if (index >= ArgumentCount())
    FArguments.resize(static_cast<size_t>(index) + 1);
  if (token)
    token->FUpper = this;
  FArguments[static_cast<size_t>(index)] = std::move(token);
}

void TExpToken::AddArgumentExpToken(std::unique_ptr<TExpToken> token) {
  SetArgumentExpToken(ArgumentCount(), std::move(token));
}

std::unique_ptr<TExpToken> TExpToken::ReleaseArgumentExpToken(int index) {
  if (index < 0 || index >= ArgumentCount())
    return nullptr;
  std::unique_ptr<TExpToken> token = std::move(FArguments[static_cast<size_t>(index)]);
  if (token)
    token->FUpper = nullptr;
  return token;
}

void TExpToken::ClearArgumentExpTokens() {
  FArguments.clear();
}

void TExpToken::Copy(const TExpToken& source) {
  if (&source == this)
    return;
  TokenLiteral = source.TokenLiteral;
  TokenType = source.TokenType;
  TokenOperator = source.TokenOperator;
  OptimizeLevel = source.OptimizeLevel;
  OptimizeCount = source.OptimizeCount;
  OptimizeCost = source.OptimizeCost;
  Level = source.Level;
  FieldName = source.FieldName;
  FieldNumber = source.FieldNumber;
  SourceAlias = source.SourceAlias;
  DataSource = source.DataSource;
  SourceObject = source.SourceObject;
  PartialLength = source.PartialLength;
  CaseInsensitive = source.CaseInsensitive;
  Descending = source.Descending;
  CopyValue(source);
}

std::unique_ptr<TExpToken> TExpToken::CopyOf(const TExpToken& source) {
  // The buffer starts empty and takes the source's size, so a source whose buffer was freed yields
  // a copy without one.
  std::unique_ptr<TExpToken> copy(new TExpToken(TUnbuffered{}));
  copy->Copy(source);
  return copy;
}

std::unique_ptr<TExpToken> TExpToken::ValueCopyOf(const TExpToken& source) {
  std::unique_ptr<TExpToken> copy(new TExpToken(TUnbuffered{}));
  copy->CopyValue(source);
  return copy;
}

namespace {

// What describes a value besides its buffer and size.
void CopyValueAttributes(TExpToken& to, const TExpToken& from) {
  to.IsNull = from.IsNull;
  to.InvalidValue = from.InvalidValue;
  to.DataType = from.DataType;
  to.SubType = from.SubType;
  to.DataDecimals = from.DataDecimals;
}

} // namespace

void TExpToken::CopyValue(const TExpToken& source) {
  if (&source == this)
    return;
  FValue = source.FValue;
  FDataSize = source.FDataSize;
  CopyValueAttributes(*this, source);
}

void TExpToken::TakeValue(TExpToken& source) {
  if (&source == this)
    return;
  FValue.swap(source.FValue);
  FDataSize = source.FDataSize;
  CopyValueAttributes(*this, source);
}

bool TExpToken::Compare(const TExpToken& other) const {
  if (TokenType != other.TokenType || TokenOperator != other.TokenOperator)
    return false;
  if (CompareTextIgnoreCase(FieldName, other.FieldName) != 0)
    return false;
  if (CompareTextIgnoreCase(SourceAlias, other.SourceAlias) != 0)
    return false;
  if (PartialLength != other.PartialLength || CaseInsensitive != other.CaseInsensitive ||
      Descending != other.Descending || DataType != other.DataType || SubType != other.SubType ||
      FDataSize != other.FDataSize || DataDecimals != other.DataDecimals)
    return false;
  // For other kinds the buffer holds an evaluation result, which is no part of what the expression
  // says.
  if (TokenType != etCONST)
    return true;
  if (IsNull != other.IsNull)
    return false;
  // Both sizes are equal here; a buffer that was freed or is shorter than the size holds no value to
  // compare, so such constants are equal only when both lack it.
  const size_t count = static_cast<size_t>(std::max(FDataSize, 0));
  const bool thisHas = FValue.size() >= count;
  const bool otherHas = other.FValue.size() >= count;
  if (!thisHas || !otherHas)
    return thisHas == otherHas;
  // The zero count is tested first because data() of an empty vector may be null, which memcmp
  // must not be given.
  return count == 0 || std::memcmp(FValue.data(), other.FValue.data(), count) == 0;
}

// FDataSize counts the terminating zero, so size 513 is a text of 512 characters and goes as it
// is; 514 is the first size that goes as a memo.
bool TExpToken::IsLongParamText() const {
  return DataType == dtString && FDataSize - 1 > kMaxParamTextLength;
}

uint8_t TExpToken::GetParamDataType() const {
  return IsLongParamText() ? dtBlob : DataType;
}

uint8_t TExpToken::GetParamSubType() const {
  return IsLongParamText() ? stMemo : SubType;
}

int32_t TExpToken::GetParamDataSize() const {
  if (IsLongParamText() || DataType == dtBlob)
    return kParamBlobRefSize;
  return FDataSize;
}

void TExpToken::CopyParamValue(uint8_t* destination) const {
  if (IsLongParamText() || DataType == dtBlob) {
    const int32_t length = SubType == stMemo ? FDataSize - 1 : FDataSize;
    PutFixed32(destination, static_cast<uint32_t>(std::max(length, 0)));
    const uint8_t* address = Value();
    // The pointer itself is copied, not the bytes it points at. memcpy is used because offset 4
    // need not be aligned for a pointer.
    std::memcpy(destination + 4, &address, sizeof address);
    return;
  }
  // With a freed or shorter buffer, fewer than FDataSize bytes are written and the rest of the
  // destination is left as it was.
  const size_t count = static_cast<size_t>(std::clamp(FDataSize, 0, ValueBufferSize()));
  if (count > 0)
    std::memcpy(destination, FValue.data(), count);
}

int32_t BlobValueLength(const TExpToken& token) {
  if (token.Value() == nullptr)
    return 0;
  // The bound keeps strnlen inside the buffer when a text has no zero. A string of size 10 holding
  // "abc" and a zero gives 3, while a non-memo BLOB of size 10 gives 10.
  const int32_t available = std::clamp<int32_t>(token.DataSize(), 0, token.ValueBufferSize());
  const bool text = token.DataType == dtString || (token.DataType == dtBlob && token.SubType == stMemo);
  return text ? static_cast<int32_t>(
                    strnlen(reinterpret_cast<const char*>(token.Value()), static_cast<size_t>(available)))
              : available;
}

} // namespace qorvan
