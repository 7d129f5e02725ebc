// Printing of result rows for qsql.

#include "programs/qsql/qsql_output.h"

#include "engine/runtime/cp1252.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/value_text.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor.h"

#include <cstring>
#include <vector>

namespace qorvan {

namespace {

// Doubling the backslash also keeps NULL apart from text: a value made of a backslash and N prints
// as `\\N`, a NULL as `\N`.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\\':
      out += "\\\\";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// Bytes 10 and 255 give 0x0AFF; no bytes at all give a bare 0x.
std::string Hex(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// The blob is opened to learn its size, read in one piece from offset 0 and then freed; an empty
// one is opened and freed without a read.
std::string BlobText(TDataCursor& cursor, int fieldNum, uint8_t* record, bool asText) {
  int32_t size = 0;
  cursor.OpenBlob(fieldNum, record, kBlobReadMode, size);
  std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
  int32_t actual = 0;
  if (size > 0)
    cursor.GetBlob(fieldNum, record, 0, bytes.data(), size, actual, false);
  cursor.FreeBlob(fieldNum, record, false, false);
  // Cutting to the count really read keeps a short read from printing the zeros the buffer was
  // filled with.
  bytes.resize(static_cast<size_t>(actual > 0 ? actual : 0));
  if (asText)
    return Escaped(Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  return Hex(bytes.data(), bytes.size());
}

std::string FieldText(TDataCursor& cursor, int position, uint8_t* record) {
  const TFieldDefinition& definition = cursor.GetFieldDefinitionByPos(position);
  // The spare 64 bytes are for `ValueToText`, which writes its text over the binary value in this
  // same buffer: a 4-byte integer can need 11 characters.
  std::vector<uint8_t> value(static_cast<size_t>(definition.DataSize) + 64, 0);
  bool blank = true;
  cursor.GetField(position, record, value.data(), blank);
  // Returning here means a NULL blob is never opened.
  if (blank)
    return "\\N";
  switch (definition.DataType) {
  case dtString: {
    const char* text = reinterpret_cast<const char*>(value.data());
    // The length is bounded by the field's size, so a string that fills its field needs no closing
    // zero.
    return Escaped(Cp1252ToUtf8(std::string_view(text, strnlen(text, definition.DataSize))));
  }
  case dtBlob:
    return BlobText(cursor, position, record, definition.SubType == stMemo);
  case dtBytes:
  case dtVarBytes:
    return Hex(value.data(), definition.DataSize);
  default: {
    const TLocaleSettings settings;
    if (ValueToText(definition.DataType, definition.DataDecimals, value.data(), value.size(), settings))
      return Escaped(reinterpret_cast<const char*>(value.data()));
    // A value the engine cannot put into text still takes its column, so the rest of the row stays
    // aligned.
    return "?";
  }
  }
}

} // namespace

// Field positions count from 1. A result without rows still prints its line of column names.
void PrintResultRows(TDataCursor& cursor, std::ostream& out) {
  const int count = cursor.FieldCount();
  for (int i = 1; i <= count; ++i)
    out << (i > 1 ? "\t" : "") << Escaped(Cp1252ToUtf8(cursor.GetFieldDefinitionByPos(i).FieldName));
  out << "\n";
  // One buffer serves all rows; each is turned into text before the next read overwrites it.
  std::vector<uint8_t> record(cursor.RecordSize(), 0);
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    for (int i = 1; i <= count; ++i)
      out << (i > 1 ? "\t" : "") << FieldText(cursor, i, record.data());
    out << "\n";
  }
}

// With code 100, `QORVAN Engine Error # 100 Bad name` becomes `ERR 100 Bad name`; a message that
// does not start with exactly that prefix is kept whole.
std::string ErrorLine(const EQORVANEngineError& error) {
  const std::string prefix = "QORVAN Engine Error # " + std::to_string(error.ErrorCode()) + " ";
  const std::string& message = error.Message();
  return "ERR " + std::to_string(error.ErrorCode()) + " " +
         Cp1252ToUtf8(message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size())
                                                                     : message);
}

std::string PlanAsLines(const std::string& plan) {
  std::string lines;
  for (size_t i = 0; i < plan.size(); ++i) {
    // Just a CR directly before an LF is dropped; a lone CR stays in the text.
    if (plan[i] == '\r' && i + 1 < plan.size() && plan[i + 1] == '\n')
      continue;
    lines += plan[i];
  }
  return lines;
}

} // namespace qorvan
