#pragma once

// Builds small verified-looking expression trees by hand: every token carries the data type, size and
// decimals the verifier would give it, so filter preparation and evaluation can run on them.

#include "engine/expr/exp_token.h"
#include "engine/runtime/data_types.h"

#include <cstring>
#include <memory>
#include <string>

namespace qorvan::test {

using TTree = std::unique_ptr<TExpToken>;

inline TTree Typed(TExpTokenType kind, TExpOperator op, const std::string& literal, uint8_t type,
                   int32_t size) {
  auto token = std::make_unique<TExpToken>();
  token->TokenType = kind;
  token->TokenOperator = op;
  token->TokenLiteral = literal;
  token->DataType = type;
  token->SetDataSize(size);
  return token;
}

// A column; `number` is its 1-based position in the test records.
inline TTree Col(const std::string& name, uint8_t type, int32_t size, uint16_t number) {
  TTree token = Typed(etFIELD, eoFIELD, name, type, size);
  token->FieldName = name;
  token->FieldNumber = number;
  return token;
}

template <typename T> TTree Num(T value, uint8_t type) {
  TTree token = Typed(etCONST, eoCONST, std::to_string(value), type, sizeof(T));
  std::memcpy(token->Value(), &value, sizeof value);
  return token;
}
inline TTree Int(int32_t value) {
  return Num<int32_t>(value, dtInteger);
}
inline TTree Float(double value) {
  return Num<double>(value, dtFloat);
}
inline TTree Bool(bool value) {
  return Num<uint16_t>(value ? 1 : 0, dtBoolean);
}

inline TTree Text(const std::string& text) {
  TTree token = Typed(etCONST, eoCONST, "'" + text + "'", dtString, static_cast<int32_t>(text.size()) + 1);
  std::memcpy(token->Value(), text.c_str(), text.size() + 1);
  return token;
}

inline TTree NullOf(uint8_t type, int32_t size) {
  TTree token = Typed(etCONST, eoCONST, "NULL", type, size);
  token->IsNull = true;
  return token;
}

inline const char* Literal(TExpOperator op) {
  switch (op) {
  case eoEQ:
    return "=";
  case eoNE:
    return "<>";
  case eoGT:
    return ">";
  case eoLT:
    return "<";
  case eoGE:
    return ">=";
  case eoLE:
    return "<=";
  case eoAND:
    return "AND";
  case eoOR:
    return "OR";
  case eoNOT:
    return "NOT";
  case eoMINUS:
    return "-";
  case eoADD:
    return "+";
  case eoSUB:
    return "-";
  case eoMUL:
    return "*";
  case eoDIV:
    return "/";
  case eoLIKE:
    return "LIKE";
  case eoNOTLIKE:
    return "NOT LIKE";
  case eoIN:
    return "IN";
  case eoNOTIN:
    return "NOT IN";
  case eoBETWEEN:
    return "BETWEEN";
  case eoNOTBETWEEN:
    return "NOT BETWEEN";
  case eoUPPER:
    return "UPPER";
  case eoLOWER:
    return "LOWER";
  default:
    return "?";
  }
}

inline bool IsBooleanOperator(TExpOperator op) {
  return (op >= eoEQ && op <= eoLE) || op == eoAND || op == eoOR || op == eoNOT;
}

// A binary token; comparisons and AND / OR are boolean, arithmetic takes the left operand's type.
inline TTree Bin(TExpOperator op, TTree left, TTree right) {
  TTree token = IsBooleanOperator(op) ? Typed(etBINARY, op, Literal(op), dtBoolean, 2)
                                      : Typed(etBINARY, op, Literal(op), left->DataType, left->DataSize());
  token->SetLeftExpToken(std::move(left));
  token->SetRightExpToken(std::move(right));
  return token;
}

inline TTree Un(TExpOperator op, TTree operand) {
  TTree token = op == eoNOT ? Typed(etUNARY, op, "NOT", dtBoolean, 2)
                            : Typed(etUNARY, op, Literal(op), operand->DataType, operand->DataSize());
  token->SetLeftExpToken(std::move(operand));
  return token;
}

// LIKE, IN, BETWEEN and their negations: arguments in order, the tested value first.
template <typename... T> TTree Ext(TExpOperator op, T... args) {
  TTree token = Typed(etEXTBINARY, op, Literal(op), dtBoolean, 2);
  (token->AddArgumentExpToken(std::move(args)), ...);
  return token;
}

// UPPER or LOWER of one text argument.
inline TTree Case(TExpOperator op, TTree argument) {
  TTree token = Typed(etFUNC, op, Literal(op), dtString, argument->DataSize());
  token->AddArgumentExpToken(std::move(argument));
  return token;
}

template <typename... T> TTree Func(TExpOperator op, uint8_t type, int32_t size, T... args) {
  TTree token = Typed(etFUNC, op, "F", type, size);
  (token->AddArgumentExpToken(std::move(args)), ...);
  return token;
}

} // namespace qorvan::test
