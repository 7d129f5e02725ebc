/*
 * Turns -p arguments and script text into the form the statements are run with. Parameters are
 * added one at a time to a shared block: each gets a definition and, in one record buffer, a flag
 * byte followed by its value. Memo texts are kept beside the buffer, and their slots stay zero
 * until a final pass writes sizes and addresses into them, after which the block must not grow.
 * Script reading is separate: it cuts a stream at GO lines and notes where each statement starts.
 */
#include "programs/qsql/qsql_input.h"

#include "engine/runtime/coding.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/literal_text.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_file_format.h"

#include <cstring>
#include <exception>

namespace qorvan {

namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    c = AsciiUpperChar(c);
  return text;
}

} // namespace

// On false, `Definitions` and `Buffer` are as they were before the call.
bool AddParameter(TParameterBlock& block, const std::string& argument) {
  // The first colon ends the type, so a value may hold more of them, as in `TIME:10:30`.
  const size_t colon = argument.find(':');
  if (colon == std::string::npos)
    return false;
  const std::string type = Upper(argument.substr(0, colon));
  const std::string value = Utf8ToCp1252(argument.substr(colon + 1));
  TFieldDefinition definition;
  definition.FieldNum = static_cast<uint16_t>(block.Definitions.size() + 1);
  definition.FieldName = "P" + std::to_string(definition.FieldNum);
  std::vector<uint8_t> bytes;
  try {
    if (type == "INTEGER") {
      definition.DataType = dtInteger;
      bytes.resize(4);
      PutInt32(bytes.data(), std::stoi(value));
    } else if (type == "SMALLINT") {
      definition.DataType = dtSmallInt;
      // Reading into an int first lets the range check work: 40000 is refused, where a direct cast
      // would store -25536.
      const int number = std::stoi(value);
      if (number < INT16_MIN || number > INT16_MAX)
        return false;
      bytes.resize(2);
      PutInt16(bytes.data(), static_cast<int16_t>(number));
    } else if (type == "LARGEINT") {
      definition.DataType = dtLargeInt;
      bytes.resize(8);
      PutInt64(bytes.data(), std::stoll(value));
    } else if (type == "FLOAT") {
      definition.DataType = dtFloat;
      bytes.resize(8);
      PutDouble(bytes.data(), std::stod(value));
    } else if (type == "BOOLEAN") {
      definition.DataType = dtBoolean;
      bytes.resize(2);
      PutInt16(bytes.data(), value == "\\N" ? 0 : AnsiStrToBoolean(value) ? 1 : 0);
    } else if (type == "VARCHAR") {
      definition.DataType = dtString;
      bytes.assign(value.begin(), value.end());
      bytes.push_back(0);
    } else if (type == "DATE") {
      definition.DataType = dtDate;
      bytes.resize(4);
      PutInt32(bytes.data(), value == "\\N" ? 0 : DateTimeToTimeStamp(AnsiStrToDate(value)).Date);
    } else if (type == "TIME") {
      definition.DataType = dtTime;
      bytes.resize(4);
      PutInt32(bytes.data(), value == "\\N" ? 0 : DateTimeToTimeStamp(AnsiStrToTime(value)).Time);
    } else if (type == "TIMESTAMP") {
      definition.DataType = dtTimeStamp;
      bytes.resize(8);
      double ms = 0;
      if (value != "\\N") {
        const TTimeStamp stamp = DateTimeToTimeStamp(AnsiStrToDateTime(value));
        // Days and milliseconds become one count: day 2 with 1000 ms gives 2 * kMSecsPerDay +
        // 1000. The cast makes the product floating-point, so it cannot overflow an integer.
        ms = static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time;
      }
      PutDouble(bytes.data(), ms);
    } else if (type == "MEMO") {
      definition.DataType = dtBlob;
      definition.SubType = stMemo;
      block.Memos.push_back(value);
      bytes.resize(static_cast<size_t>(TExpToken::kParamBlobRefSize));
    } else {
      return false;
    }
  } catch (const std::exception&) {
    // A null LARGEINT arrives here because stoll throws on `\N`; its eight zero bytes are kept and
    // the flag marks it null.
    if (value != "\\N")
      return false;
  }
  const bool isNull = value == "\\N";
  definition.DataSize = definition.DataType == dtBlob ? 0 : static_cast<uint16_t>(bytes.size());
  // The offset is that of the flag byte, with the value one byte later. INTEGER:7 then VARCHAR:AB
  // get offsets 0 and 5, and the buffer ends at 9 bytes, the string's closing zero included.
  definition.Offset = static_cast<uint16_t>(block.Buffer.size());
  if (block.Buffer.size() + 1 + bytes.size() > static_cast<size_t>(kMaxParameterBlockSize))
    return false;
  block.Buffer.push_back(isNull ? 0 : 1);
  block.Buffer.insert(block.Buffer.end(), bytes.begin(), bytes.end());
  block.Definitions.push_back(definition);
  return true;
}

void FillMemoSlots(TParameterBlock& block) {
  size_t memo = 0;
  for (const TFieldDefinition& definition : block.Definitions) {
    if (definition.DataType != dtBlob)
      continue;
    // Memos were stored in the order of their definitions, so one counter pairs them: after
    // INTEGER, MEMO, MEMO, the second definition takes text 0 and the third text 1.
    const std::string& text = block.Memos[memo++];
    uint8_t* slot = block.Buffer.data() + definition.Offset + 1;
    PutFixed32(slot, static_cast<uint32_t>(text.size()));
    const char* address = text.data();
    // The address is copied as raw bytes since the slot may not be aligned for a pointer. The text
    // itself stays in `Memos`.
    std::memcpy(slot + 4, &address, sizeof address);
  }
}

std::vector<TStatementText> ReadScript(std::istream& in) {
  std::vector<TStatementText> statements;
  TStatementText current;
  std::string line;
  int32_t number = 0;
  // A blank piece is dropped, yet the start line still moves past its GO.
  const auto flush = [&] {
    if (current.Text.find_first_not_of(" \t\r\n") != std::string::npos)
      statements.push_back(current);
    current = {};
    current.Line = number + 1;
  };
  while (std::getline(in, line)) {
    ++number;
    // getline removes just the LF; a CR left here would hide a GO and be doubled when CR LF is
    // added back.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    const size_t last = line.find_last_not_of(" \t");
    if (first != std::string::npos && Upper(line.substr(first, last - first + 1)) == "GO") {
      flush();
      continue;
    }
    current.Text += line + "\r\n";
  }
  // The last statement needs no GO after it.
  flush();
  return statements;
}

} // namespace qorvan
