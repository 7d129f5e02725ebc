/*
 * Turns expression trees into packed bytes and back, and renumbers token kinds for older peers.
 * Packing takes two passes: TTreeWriter::SubtreeSize measures the tree, then Pack fills a buffer
 * of exactly that size. Unpacking is one recursive pass in which TTreeReader moves a single
 * position forward and builds each token as its record is read. WriteRecord and Read must handle
 * the same items in the same order, and PackedRecordSize must agree with what WriteRecord emits.
 * Unpacking does not renumber, so a tree from an older peer needs UpgradeExpTokenTypes afterwards.
 */
#include "engine/expr/packed_exp_tokens.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qorvan {

namespace packed_exp_tokens {

// The inverse of CurrentKind; change both together. The two numberings overlap, so apply this once
// only: a field goes from 5 to 4, and a second pass would take that 4 for an extended binary and
// make it 12.
uint8_t OldKind(uint8_t kind) {
  switch (kind) {
  case etEXTBINARY:
    return 12;
  case etFIELD:
    return 4;
  case etCONST:
    return 5;
  case etTUPLE:
    return 6;
  case etFUNC:
    return 10;
  default:
    return kind;
  }
}

// Apply once only, as with OldKind: an old field 4 becomes 5, which a second pass would read as an
// old constant and turn into 6.
uint8_t CurrentKind(uint8_t kind) {
  switch (kind) {
  case 4:
    return etFIELD;
  case 5:
    return etCONST;
  case 6:
    return etTUPLE;
  case 10:
    return etFUNC;
  case 12:
    return etEXTBINARY;
  default:
    return kind;
  }
}

// Writes records into a buffer sized for the whole tree beforehand.
class TTreeWriter {
public:
  // Keeps a reference to the buffer, which must already have its full size: the writer stores by
  // position and never grows it.
  TTreeWriter(std::vector<uint8_t>& out, bool oldNumbering) : FOut(out), FOldNumbering(oldNumbering) {}

  // The bytes of a whole subtree.
  static size_t SubtreeSize(const TExpToken& token) {
    size_t size = PackedRecordSize(token);
    if (const TExpToken* left = token.LeftExpToken())
      size += SubtreeSize(*left);
    if (const TExpToken* right = token.RightExpToken())
      size += SubtreeSize(*right);
    for (int i = 0; i < token.ArgumentCount(); ++i) {
      const TExpToken* argument = token.GetArgumentExpToken(i);
      // Pack dereferences every argument without a test, so this pass has to run first and refuse
      // an empty entry.
      if (argument == nullptr)
        RaiseError(QORVAN_REMOTEINVREQUEST);
      size += SubtreeSize(*argument);
    }
    return size;
  }

  // Packs the subtree whose record goes at `at`; returns the position after it.
  size_t Pack(const TExpToken& token, size_t at) {
    // Room for the token's own record is skipped first and filled last, because its markers need
    // the offsets of the children. With a 3-byte field name, no literal and no value the record
    // takes 114 bytes, so the left operand of a root starts at 114. No child can start at 0, which
    // leaves 0 free to mean absent.
    size_t next = at + PackedRecordSize(token);
    uint32_t left = 0, right = 0, arguments = 0;
    if (const TExpToken* operand = token.LeftExpToken()) {
      left = static_cast<uint32_t>(next);
      next = Pack(*operand, next);
    }
    if (const TExpToken* operand = token.RightExpToken()) {
      right = static_cast<uint32_t>(next);
      next = Pack(*operand, next);
    }
    if (token.ArgumentCount() > 0) {
      // One marker serves all arguments: it holds the offset of the first, and the others follow
      // directly.
      arguments = static_cast<uint32_t>(next);
      for (int i = 0; i < token.ArgumentCount(); ++i)
        next = Pack(*token.GetArgumentExpToken(i), next);
    }
    // Set only now, since packing the children moved FPos past this record.
    FPos = at;
    WriteRecord(token, left, right, arguments);
    return next;
  }

private:
  void Item(const void* bytes, size_t count) {
    PutFixed32(FOut.data() + FPos, static_cast<uint32_t>(count));
    // An empty item is just its length; its source pointer may be null and must not reach memcpy.
    if (count > 0)
      std::memcpy(FOut.data() + FPos + 4, bytes, count);
    FPos += 4 + count;
  }
  void Byte(uint8_t value) { Item(&value, 1); }
  void Word(uint16_t value) {
    uint8_t bytes[2];
    PutFixed16(bytes, value);
    Item(bytes, 2);
  }
  void Long(uint32_t value) {
    uint8_t bytes[4];
    PutFixed32(bytes, value);
    Item(bytes, 4);
  }

  void WriteRecord(const TExpToken& token, uint32_t left, uint32_t right, uint32_t arguments) {
    const uint8_t kind = static_cast<uint8_t>(token.TokenType);
    Item(token.TokenLiteral.data(), token.TokenLiteral.size());
    Byte(FOldNumbering ? OldKind(kind) : kind);
    Byte(static_cast<uint8_t>(token.TokenOperator));
    Byte(static_cast<uint8_t>(token.OptimizeLevel));
    Item(token.FieldName.data(), token.FieldName.size());
    Word(token.FieldNumber);
    // The same clamp as in PackedRecordSize; if they differed, this record would run into the next
    // one or leave a gap.
    const int32_t dataSize = std::max(token.DataSize(), 0);
    Long(static_cast<uint32_t>(dataSize));
    // A value buffer shorter than the size (freed) goes as zeros.
    PutFixed32(FOut.data() + FPos, static_cast<uint32_t>(dataSize));
    // The zeros are those PackExpTokens filled the buffer with: of a size of 8 with 5 bytes held,
    // 5 are copied and 3 stay as they are.
    const size_t held = std::min<size_t>(static_cast<size_t>(dataSize),
                                         token.Value() ? static_cast<size_t>(token.ValueBufferSize()) : 0);
    if (held > 0)
      std::memcpy(FOut.data() + FPos + 4, token.Value(), held);
    FPos += 4 + static_cast<size_t>(dataSize);
    Byte(token.IsNull ? 1 : 0);
    Long(static_cast<uint32_t>(token.PartialLength));
    Byte(token.CaseInsensitive ? 1 : 0);
    Byte(token.Descending ? 1 : 0);
    Byte(token.DataType);
    Byte(token.SubType);
    Byte(token.DataDecimals);
    Long(left);
    Long(right);
    Long(static_cast<uint32_t>(token.ArgumentCount()));
    Long(arguments);
  }

  std::vector<uint8_t>& FOut;
  bool FOldNumbering;
  size_t FPos = 0;
};

// Reads records under the limits; every failure is the limits' error.
class TTreeReader {
public:
  TTreeReader(std::span<const uint8_t> bytes, const TPackedTreeLimits& limits)
      : FBytes(bytes), FLimits(limits) {}

  std::unique_ptr<TExpToken> Read(int32_t depth) {
    // The root has depth 1, so a MaxDepth of 256 allows 256 levels. Testing before the token is
    // allocated also bounds the recursion.
    if (depth > FLimits.MaxDepth || ++FTokens > FLimits.MaxTokens)
      Fail("too deep or too many tokens");
    auto token = std::make_unique<TExpToken>();
    std::string_view literal = Text();
    token->TokenLiteral.assign(literal);
    token->TokenType = static_cast<TExpTokenType>(Fixed(1)[0]);
    token->TokenOperator = static_cast<TExpOperator>(Fixed(1)[0]);
    const uint8_t level = Fixed(1)[0];
    if (level > olFull)
      Fail("optimise level");
    token->OptimizeLevel = static_cast<TOptimizeLevel>(level);
    token->FieldName.assign(Text());
    token->FieldNumber = GetFixed16(Fixed(2).data());
    if (token->FieldNumber > FLimits.MaxFieldNumber)
      Fail("field number");
    // The size travels twice, here and as the length of the value item, and both must agree.
    const uint32_t dataSize = GetFixed32(Fixed(4).data());
    std::span<const uint8_t> value = Item();
    if (value.size() != dataSize)
      Fail("value size");
    if (dataSize > 0) {
      token->SetDataSize(static_cast<int32_t>(dataSize));
      std::memcpy(token->Value(), value.data(), value.size());
    }
    token->IsNull = Flag();
    // Values from 2 to the 31st upwards turn negative in the cast and are refused.
    token->PartialLength = static_cast<int32_t>(GetFixed32(Fixed(4).data()));
    if (token->PartialLength < 0)
      Fail("partial length");
    token->CaseInsensitive = Flag();
    token->Descending = Flag();
    token->DataType = Fixed(1)[0];
    token->SubType = Fixed(1)[0];
    token->DataDecimals = Fixed(1)[0];
    const bool hasLeft = GetFixed32(Fixed(4).data()) != 0;
    const bool hasRight = GetFixed32(Fixed(4).data()) != 0;
    const uint32_t argumentCount = GetFixed32(Fixed(4).data());
    const bool hasArguments = GetFixed32(Fixed(4).data()) != 0;
    // Each argument needs a whole record of its own: a count beyond what the bytes can hold is false.
    if (argumentCount > static_cast<uint32_t>(FLimits.MaxTokens) ||
        argumentCount > (FBytes.size() - FPos) / packed_tree::kFixedRecordSize)
      Fail("argument count");
    if (hasArguments != (argumentCount > 0))
      Fail("argument marker");
    // These reads take records from the current position, so their order must match Pack. If one
    // raises, the unique_ptr owners free the part already built.
    if (hasLeft)
      token->SetLeftExpToken(Read(depth + 1));
    if (hasRight)
      token->SetRightExpToken(Read(depth + 1));
    for (uint32_t i = 0; i < argumentCount; ++i)
      token->AddArgumentExpToken(Read(depth + 1));
    return token;
  }

  size_t Position() const { return FPos; }

private:
  [[noreturn]] void Fail(const char* what) const {
    TErrorContext context;
    context.Message = std::string("Invalid packed expression (") + what + ")";
    RaiseError(FLimits.ErrorCode, context);
  }
  std::span<const uint8_t> Item() {
    // FPos never passes the end, so the subtraction cannot wrap. Comparing the length with the
    // bytes left, instead of adding it to FPos, keeps a huge length from overflowing.
    if (FBytes.size() - FPos < 4)
      Fail("item past the end");
    const uint32_t length = GetFixed32(FBytes.data() + FPos);
    FPos += 4;
    if (length > FBytes.size() - FPos)
      Fail("item past the end");
    std::span<const uint8_t> item = FBytes.subspan(FPos, length);
    FPos += length;
    return item;
  }
  std::span<const uint8_t> Fixed(size_t width) {
    std::span<const uint8_t> item = Item();
    if (item.size() != width)
      Fail("item width");
    return item;
  }
  // The view points into the input bytes, so Read copies it into the token.
  std::string_view Text() {
    std::span<const uint8_t> item = Item();
    return {reinterpret_cast<const char*>(item.data()), item.size()};
  }
  bool Flag() { return Fixed(1)[0] != 0; }

  std::span<const uint8_t> FBytes;
  const TPackedTreeLimits& FLimits;
  size_t FPos = 0;
  int32_t FTokens = 0;
};

template <typename TMap> void Renumber(TExpToken* tree, TMap map) {
  if (tree == nullptr)
    return;
  // Operands and arguments first, then the token itself; each token exactly once.
  Renumber(tree->LeftExpToken(), map);
  Renumber(tree->RightExpToken(), map);
  for (int i = 0; i < tree->ArgumentCount(); ++i)
    Renumber(tree->GetArgumentExpToken(i), map);
  tree->TokenType = static_cast<TExpTokenType>(map(static_cast<uint8_t>(tree->TokenType)));
}

} // namespace packed_exp_tokens

// A literal of 2 bytes, no field name and a 4-byte value give 111 + 2 + 4 = 117.
size_t PackedRecordSize(const TExpToken& token) {
  return packed_tree::kFixedRecordSize + token.TokenLiteral.size() + token.FieldName.size() +
         static_cast<size_t>(std::max(token.DataSize(), 0));
}

std::vector<uint8_t> PackExpTokens(const TExpToken* tree, bool oldNumbering) {
  std::vector<uint8_t> out;
  if (tree == nullptr)
    return out;
  using packed_exp_tokens::TTreeWriter;
  out.assign(TTreeWriter::SubtreeSize(*tree), 0);
  TTreeWriter writer(out, oldNumbering);
  writer.Pack(*tree, 0);
  return out;
}

size_t UnpackExpTokens(std::span<const uint8_t> bytes, std::unique_ptr<TExpToken>& tree,
                       const TPackedTreeLimits& limits) {
  if (bytes.empty())
    return 0;
  packed_exp_tokens::TTreeReader reader(bytes, limits);
  std::unique_ptr<TExpToken> root = reader.Read(1);
  // Assigned only after the whole tree was read, so a raise leaves the caller's tree as it was.
  // Bytes after the root's subtree are no error; the returned position shows where it ended.
  tree = std::move(root);
  return reader.Position();
}

void DowngradeExpTokenTypes(TExpToken* tree) {
  packed_exp_tokens::Renumber(tree, packed_exp_tokens::OldKind);
}

void UpgradeExpTokenTypes(TExpToken* tree) {
  packed_exp_tokens::Renumber(tree, packed_exp_tokens::CurrentKind);
}

} // namespace qorvan
