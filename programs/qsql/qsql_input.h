#pragma once

// What qsql runs: the statements of its command line or of a script, and the parameters given to each
// of them.

#include "engine/storage/data_file_format.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace qorvan {

struct TStatementText {
  std::string Text;
  int32_t Line = 1;
};

// The parameter definitions and their record buffer; memo values are kept here, their slots point
// at them.
struct TParameterBlock {
  std::vector<TFieldDefinition> Definitions;
  std::vector<std::string> Memos;
  std::vector<uint8_t> Buffer;
};

// Appends one parameter given as TYPE:VALUE; false for an unknown type or a value that does not read.
bool AddParameter(TParameterBlock& block, const std::string& argument);

// Memo slots point at the kept texts; done once every parameter is added (the buffer no longer moves).
void FillMemoSlots(TParameterBlock& block);

// The statements of a script: separated by lines holding only GO, empty ones skipped.
std::vector<TStatementText> ReadScript(std::istream& in);

} // namespace qorvan
