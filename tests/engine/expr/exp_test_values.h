#pragma once

// Hand-made operand tokens and a readable form of result tokens for the evaluator's tests.

#include "engine/expr/exp_token.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace qorvan::test::ev {

// A typed value, NULL or not.
struct TV {
  TV(uint8_t type = dtUnknown, int64_t i = 0, double f = 0, std::string s = "")
      : Type(type), I(i), F(f), S(std::move(s)) {}
  uint8_t Type = dtUnknown;
  uint8_t SubType = 0;
  bool Null = false;
  int64_t I = 0;
  double F = 0;
  std::string S;
  int Scale = 4;
};

inline TV Int(int32_t v) {
  return TV(dtInteger, v);
}
inline TV Small(int16_t v) {
  return TV(dtSmallInt, v);
}
inline TV Word(uint16_t v) {
  return TV(dtWord, v);
}
inline TV Large(int64_t v) {
  return TV(dtLargeInt, v);
}
inline TV Flt(double v) {
  return TV(dtFloat, 0, v);
}
// A BCD from a currency count of 1/10,000 units.
inline TV Bcd(int64_t currency, int scale = 4) {
  TV v(dtBcd, currency);
  v.Scale = scale;
  return v;
}
inline TV Txt(std::string s) {
  return TV(dtString, 0, 0, std::move(s));
}
inline TV Memo(std::string s) {
  TV v(dtBlob, 0, 0, std::move(s));
  v.SubType = stMemo;
  return v;
}
inline TV Date(int32_t day) {
  return TV(dtDate, day);
}
inline TV Time(int32_t ms) {
  return TV(dtTime, ms);
}
inline TV Stamp(double ms) {
  return TV(dtTimeStamp, 0, ms);
}
inline TV Bool(bool b) {
  return TV(dtBoolean, b ? 1 : 0);
}
inline TV Bytes(std::string s) {
  return TV(dtBytes, 0, 0, std::move(s));
}
inline TV VarBytes(std::string s) {
  return TV(dtVarBytes, 0, 0, std::move(s));
}
inline TV Null(uint8_t type, std::string stored = "") {
  TV v(type, 0, 0, std::move(stored));
  v.Null = true;
  if (type == dtBlob)
    v.SubType = stMemo;
  return v;
}

// Writes a value into a token, setting its type and size.
inline void StoreValue(TExpToken& token, const TV& v) {
  token.DataType = v.Type;
  token.SubType = v.SubType;
  token.IsNull = v.Null;
  token.SetDataSize(8);
  std::memset(token.Value(), 0, static_cast<size_t>(token.ValueBufferSize()));
  uint8_t* p = token.Value();
  switch (v.Type) {
  case dtSmallInt:
  case dtWord:
  case dtBoolean:
    token.SetDataSize(2);
    PutFixed16(p, static_cast<uint16_t>(v.I));
    break;
  case dtInteger:
  case dtDate:
  case dtTime:
    token.SetDataSize(4);
    PutFixed32(p, static_cast<uint32_t>(v.I));
    break;
  case dtLargeInt:
    PutFixed64(p, static_cast<uint64_t>(v.I));
    break;
  case dtFloat:
  case dtTimeStamp:
    PutDouble(p, v.F);
    break;
  case dtBcd:
    token.SetDataSize(kBcdValueSize);
    if (!v.Null)
      CurrencyToBcd(v.I, v.Scale, p);
    token.DataDecimals = static_cast<uint8_t>(v.Scale);
    break;
  case dtBytes:
  case dtVarBytes:
    token.SetDataSize(static_cast<int32_t>(v.S.size()));
    std::memcpy(token.Value(), v.S.data(), v.S.size());
    break;
  default: // texts and memos, and a value of no type
    token.SetDataSize(static_cast<int32_t>(v.S.size() + 1));
    std::memcpy(token.Value(), v.S.data(), v.S.size());
    token.Value()[v.S.size()] = 0;
    break;
  }
}

inline std::unique_ptr<TExpToken> Const(const TV& v) {
  auto token = std::make_unique<TExpToken>();
  token->TokenType = etCONST;
  token->TokenOperator = eoCONST;
  StoreValue(*token, v);
  return token;
}

// A token of the given type with a recognisable old value, for results.
inline std::unique_ptr<TExpToken> ResultToken(uint8_t type, uint8_t decimals = 4) {
  auto token = std::make_unique<TExpToken>();
  token->DataType = type;
  token->DataDecimals = decimals;
  token->SetDataSize(type == dtBcd ? kBcdValueSize : 8);
  return token;
}

// "NULL", or the type and value: "int 5", "large -1", "float 3.5", "bcd 1.2346/4", "text 'ab'",
// "date 738000", "time 1000", "stamp 86400000", "bool 1", "small 3", "word 7".
inline std::string Describe(const TExpToken& token) {
  if (token.IsNull)
    return "NULL";
  const uint8_t* p = token.Value();
  std::ostringstream out;
  out.precision(15);
  switch (token.DataType) {
  case dtSmallInt:
    out << "small " << GetInt16(p);
    break;
  case dtWord:
    out << "word " << GetFixed16(p);
    break;
  case dtBoolean:
    out << "bool " << GetFixed16(p);
    break;
  case dtInteger:
    out << "int " << GetInt32(p);
    break;
  case dtDate:
    out << "date " << GetInt32(p);
    break;
  case dtTime:
    out << "time " << GetInt32(p);
    break;
  case dtLargeInt:
    out << "large " << GetInt64(p);
    break;
  case dtFloat:
    out << "float " << GetDouble(p);
    break;
  case dtTimeStamp:
    out << "stamp " << GetDouble(p);
    break;
  case dtBcd: {
    int64_t c = BcdToCurrency(p);
    out << "bcd " << (c < 0 ? "-" : "") << (c < 0 ? -c : c) / 10000 << "."
        << std::to_string((c < 0 ? -c : c) % 10000 + 10000).substr(1) << "/" << (p[1] & 0x3F);
    break;
  }
  default:
    out << "text '"
        << std::string(reinterpret_cast<const char*>(p),
                       strnlen(reinterpret_cast<const char*>(p), token.DataSize()))
        << "'";
    break;
  }
  return out.str();
}

} // namespace qorvan::test::ev

namespace qorvan::test::ev {

// A NULL operand that keeps a stored value (the evaluator reads some stored values of NULLs).
inline TV NullWith(TV v) {
  v.Null = true;
  return v;
}

// A BCD written digit by digit: `digits` as a decimal integer with `scale` of them after the point.
inline TV RawBcd(const std::string& digits, int scale, bool negative = false) {
  TV v(dtBcd, 0, 0, digits);
  v.Scale = scale;
  v.I = negative ? -1 : 1;
  return v;
}

inline void StoreRawBcd(TExpToken& token, const TV& v) {
  token.DataType = dtBcd;
  token.SetDataSize(kBcdValueSize);
  uint8_t* p = token.Value();
  std::memset(p, 0, kBcdValueSize);
  p[0] = static_cast<uint8_t>(v.S.size());
  p[1] = static_cast<uint8_t>(v.Scale | (v.I < 0 ? 0x80 : 0));
  for (size_t i = 0; i < v.S.size(); ++i) {
    uint8_t digit = static_cast<uint8_t>(v.S[i] - '0');
    p[2 + i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? digit << 4 : digit);
  }
}

// Like Const, but understands RawBcd values (a BCD carrying digits text).
inline std::unique_ptr<TExpToken> Operand(const TV& v) {
  auto token = Const(v);
  if (v.Type == dtBcd && !v.S.empty())
    StoreRawBcd(*token, v);
  return token;
}

} // namespace qorvan::test::ev
