#pragma once

// The enumerations stored in expression tokens. Their numeric values travel in packed trees and so in
// the remote protocol: never renumber them.

#include <cstdint>
#include <initializer_list>

namespace qorvan {

// Kind of a token.
enum TExpTokenType : uint8_t {
  etNULL = 0,
  etUNARY = 1,     // one operand on the left: NOT, unary minus, unary plus
  etBINARY = 2,    // left and right operands: arithmetic, AND, OR, comparisons, IS [NOT] NULL
  etCOMPARE = 3,   // a comparison of a prepared filter tree
  etEXTBINARY = 4, // operands in the argument list, the tested value first: LIKE, BETWEEN, IN
  etFIELD = 5,     // a column, the all-columns symbol *, or the sub-select of an IN
  etCONST = 6,     // a literal, NULL or a parameter placeholder
  etTUPLE = 7,     // reserved
  etFUNC = 8,      // functions, aggregates, CAST, CASE and its two parts; operands in the arguments
};

// A set of token kinds: bit n stands for kind n.
class TExpTokenTypeSet {
public:
  constexpr TExpTokenTypeSet() = default;
  constexpr TExpTokenTypeSet(std::initializer_list<TExpTokenType> types) {
    for (TExpTokenType type : types)
      FBits = static_cast<uint16_t>(FBits | (1u << type));
  }
  constexpr bool Contains(TExpTokenType type) const { return (FBits >> type) & 1u; }
  constexpr uint16_t Bits() const { return FBits; }

private:
  uint16_t FBits = 0;
};

// Operation of a token.
enum TExpOperator : uint8_t {
  eoNOTDEFINED = 0,
  eoISBLANK = 1,
  eoNOTBLANK = 2,
  eoEQ = 3,
  eoNE = 4,
  eoGT = 5,
  eoLT = 6,
  eoGE = 7,
  eoLE = 8,
  eoNOT = 9,
  eoAND = 10,
  eoOR = 11,
  eoTUPLE = 12,
  eoFIELD = 13,
  eoCONST = 14,
  eoMINUS = 15,
  eoPLUS = 16,
  eoADD = 17,
  eoSUB = 18,
  eoMUL = 19,
  eoDIV = 20,
  eoSUM = 21,
  eoRUNSUM = 22,
  eoCOUNT = 23,
  eoMIN = 24,
  eoMAX = 25,
  eoAVG = 26,
  eoSTDDEV = 27,
  eoLIKE = 28,
  eoIN = 29,
  eoSUBIN = 30,
  eoUPPER = 31,
  eoLOWER = 32,
  eoBETWEEN = 33,
  eoNOTBETWEEN = 34,
  eoNOTLIKE = 35,
  eoNOTIN = 36,
  eoNOTSUBIN = 37,
  eoSUBSTRING = 38,
  eoREPLACE = 39,
  eoPOS = 40,
  eoOCCURS = 41,
  eoTRIMLEADING = 42,
  eoTRIMTRAILING = 43,
  eoTRIMBOTH = 44,
  eoLENGTH = 45,
  eoLEFT = 46,
  eoRIGHT = 47,
  eoREPEAT = 48,
  eoCONCAT = 49,
  eoCAST = 50,
  eoEXTRACTYEAR = 51,
  eoEXTRACTMONTH = 52,
  eoEXTRACTWEEK = 53,
  eoEXTRACTDAY = 54,
  eoEXTRACTDAYOFWEEK = 55,
  eoEXTRACTDAYOFYEAR = 56,
  eoEXTRACTHOUR = 57,
  eoEXTRACTMINUTE = 58,
  eoEXTRACTSECOND = 59,
  eoEXTRACTMSECOND = 60,
  eoMSECSYEARS = 61,
  eoMSECSDAYS = 62,
  eoMSECSHOURS = 63,
  eoMSECSMINS = 64,
  eoMSECSSECS = 65,
  eoMSECSMSECS = 66,
  eoIF = 67,
  eoCOALESCE = 68,
  eoIFNULL = 69,
  eoABS = 70,
  eoROUND = 71,
  eoMOD = 72,
  eoACOS = 73,
  eoASIN = 74,
  eoATAN = 75,
  eoATAN2 = 76,
  eoCEILING = 77,
  eoCOS = 78,
  eoCOT = 79,
  eoDEGREES = 80,
  eoEXP = 81,
  eoFLOOR = 82,
  eoLOG = 83,
  eoLOG10 = 84,
  eoPI = 85,
  eoPOWER = 86,
  eoRADIANS = 87,
  eoRAND = 88,
  eoSIGN = 89,
  eoSIN = 90,
  eoSQRT = 91,
  eoTAN = 92,
  eoTRUNCATE = 93,
  eoTEXTSEARCH = 94,
  eoTEXTOCCURS = 95,
  eoLASTAUTOINC = 96,
  eoIDENTCURRENT = 97,
  eoCUSTOMFUNC = 98,
  eoCURDATE = 99,
  eoCURTIME = 100,
  eoCURTIMESTAMP = 101,
  eoCURGUID = 102,
  eoSUBEXISTS = 103,
  eoNOTSUBEXISTS = 104,
  eoNULLIF = 105,
  eoCASE = 106,
  eoCASEOPTION = 107,
  eoCASERESULT = 108,
  eoLIST = 109,
};

// =, <>, >, <, >= and <=.
inline bool IsComparisonOperator(TExpOperator op) {
  return op >= eoEQ && op <= eoLE;
}

constexpr int kExpOperatorCount = 110;

// How far a filter condition can use an index.
enum TOptimizeLevel : uint8_t {
  olNone = 0,
  olPartial = 1,
  olFull = 2,
};

} // namespace qorvan
