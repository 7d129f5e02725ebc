#pragma once

// The value routines of the built-in functions that other code uses directly: CAST's conversion of a
// token's value into another token's type (also the delivery of IF, IFNULL, COALESCE and CASE), and
// EXTRACT. GetIntegerValue and GetFloatValue, the readers of function arguments, are in exp_values.h.

#include "engine/expr/exp_token.h"

namespace qorvan {

// Copies the evaluated Source's value into Result, converting it to Result's type, size and decimals.
// A NULL source, or a value that does not convert (out of range, bad text), makes Result NULL with its
// DataSize bytes zeroed; nothing is raised. A success does not clear Result.IsNull (callers clear it
// before). BLOB sources and results copy bytes: a BLOB result takes the source's size (one more for a
// memo made from a non-text value). A boolean result is normalised.
void CastExpTokenValue(TExpToken& result, const TExpToken& source);

// EXTRACT of the operator's part (eoEXTRACTYEAR ... eoEXTRACTMSECOND, taken from Result's operator)
// from a date, time or timestamp Source, as a 32-bit integer; date parts of a time and time parts of a
// date are 0; a NULL source gives NULL.
void ExtractDateTimePart(const TExpToken& source, TExpToken& result);

} // namespace qorvan
