#include "engine/server/received_filter_tree.h"

#include "engine/expr/expression_verifier.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/expr/packed_exp_tokens.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"

#include <cstring>
#include <string>
#include <vector>

namespace qorvan {

namespace received_filter_tree {

[[noreturn]] void Refuse(const TDataCursor& cursor, const std::string& why) {
  TErrorContext context;
  context.TableName = cursor.ProperTableName();
  context.Message = why;
  RaiseError(QORVAN_INVALIDFILTER, context);
}

// Width of a value of a fixed-size type; 0 for the types of variable size.
int32_t FixedWidth(uint8_t dataType) {
  switch (dataType) {
  case dtDate:
  case dtTime:
  case dtInteger:
    return 4;
  case dtBoolean:
  case dtSmallInt:
  case dtWord:
    return 2;
  case dtFloat:
  case dtTimeStamp:
  case dtLargeInt:
    return 8;
  case dtBcd:
    return 34;
  default:
    return 0;
  }
}

bool KnownType(uint8_t dataType) {
  return dataType <= dtWord || dataType == dtVarBytes || dataType == dtLargeInt;
}

// Operators a received tree may not carry: they need objects of the sender's statement (sub-selects,
// tables, accumulators) that no packed tree brings along.
bool StatementOnly(TExpOperator op) {
  if (IsAggregateOperator(op))
    return true;
  switch (op) {
  case eoSUBIN:
  case eoNOTSUBIN:
  case eoSUBEXISTS:
  case eoNOTSUBEXISTS:
  case eoLASTAUTOINC:
  case eoIDENTCURRENT:
    return true;
  default:
    return false;
  }
}

class TTreeCheck {
public:
  explicit TTreeCheck(TDataCursor& cursor) : FCursor(cursor) {}

  // Checks one token and its subtree (depth bounded by the reader); remembers the compare tokens.
  void Check(TExpToken& token) {
    const bool left = token.LeftExpToken() != nullptr;
    const bool right = token.RightExpToken() != nullptr;
    const bool arguments = token.ArgumentCount() > 0;
    if (StatementOnly(token.TokenOperator))
      Refuse(FCursor, "operator not allowed in a filter");
    if (!KnownType(token.DataType))
      Refuse(FCursor, "unknown data type");
    switch (token.TokenType) {
    case etUNARY:
      if (!left || right || arguments)
        Refuse(FCursor, "malformed unary operator");
      break;
    case etCOMPARE:
      FCompares.push_back(&token);
      token.TokenType = etBINARY; // verified as the comparison it is made from
      [[fallthrough]];
    case etBINARY:
      if (!left || !right || arguments)
        Refuse(FCursor, "malformed binary operator");
      break;
    case etEXTBINARY:
    case etFUNC:
      if (left || right)
        Refuse(FCursor, "malformed operator");
      break;
    case etFIELD:
      if (left || right || arguments)
        Refuse(FCursor, "malformed column");
      CheckField(token);
      break;
    case etCONST:
      if (left || right || arguments)
        Refuse(FCursor, "malformed constant");
      CheckConstant(token);
      break;
    default:
      Refuse(FCursor, "unknown token kind");
    }
    if (TExpToken* operand = token.LeftExpToken())
      Check(*operand);
    if (TExpToken* operand = token.RightExpToken())
      Check(*operand);
    for (int i = 0; i < token.ArgumentCount(); ++i)
      Check(*token.GetArgumentExpToken(i));
  }

  void RestoreCompares() {
    for (TExpToken* token : FCompares)
      token->TokenType = etCOMPARE;
  }

private:
  void CheckField(TExpToken& token) {
    if (token.FieldNumber < 1 || token.FieldNumber > FCursor.FieldCount())
      Refuse(FCursor, "no such column");
    token.FieldName = FCursor.GetFieldDefinition(token.FieldNumber).FieldName;
    token.SourceAlias.clear();
  }

  void CheckConstant(TExpToken& token) {
    const int32_t width = FixedWidth(token.DataType);
    const int32_t size = token.DataSize();
    if (width > 0 && size != width)
      Refuse(FCursor, "constant of the wrong size");
    if (token.DataType == dtString || token.DataType == dtBlob) {
      // Texts end within their size; an empty one is one zero byte.
      if (size == 0)
        token.SetDataSize(1);
      else if (std::memchr(token.Value(), 0, static_cast<size_t>(size)) == nullptr)
        Refuse(FCursor, "text constant without its end");
    }
    if (token.DataType == dtBoolean) {
      // Booleans are 0 or 1 to every reader.
      const bool value = token.Value()[0] != 0 || token.Value()[1] != 0;
      token.Value()[0] = value ? 1 : 0;
      token.Value()[1] = 0;
    }
  }

  TDataCursor& FCursor;
  std::vector<TExpToken*> FCompares;
};

} // namespace received_filter_tree

std::unique_ptr<TExpToken> ReadReceivedFilterTree(std::span<const uint8_t> packed, int64_t peerVersion,
                                                  TDataCursor& cursor) {
  using namespace received_filter_tree;
  std::unique_ptr<TExpToken> tree;
  UnpackExpTokens(packed, tree);
  if (!tree)
    Refuse(cursor, "invalid filter specified");
  if (UsesOldTokenNumbering(peerVersion))
    UpgradeExpTokenTypes(tree.get());
  TTreeCheck check(cursor);
  try {
    check.Check(*tree);
    // The types of every operator come again from the cursor's own fields and the constants checked
    // above: the verifier fills them in and refuses operands that do not go together.
    TExpressionVerifier verifier;
    verifier.ErrorCode = QORVAN_INVALIDFILTER;
    verifier.ErrorDBName = cursor.ProperDataDirectoryName();
    verifier.ErrorTableName = cursor.ProperTableName();
    verifier.ErrorContext = "filter expression";
    verifier.SetFieldCallback([&cursor](TExpToken& field) {
      const TFieldDefinition& definition = cursor.GetFieldDefinition(field.FieldNumber);
      field.DataType = definition.DataType;
      field.SubType = definition.SubType;
      field.SetDataSize(static_cast<int32_t>(definition.DataSize));
      field.DataDecimals = static_cast<uint8_t>(definition.Decimals);
      return true;
    });
    verifier.VerifyExpression(*tree, false, false);
  } catch (...) {
    check.RestoreCompares();
    throw;
  }
  check.RestoreCompares();
  if (tree->DataType != dtBoolean)
    Refuse(cursor, "filter expression must be a boolean expression");
  return tree;
}

} // namespace qorvan
