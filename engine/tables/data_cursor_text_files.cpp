// Delimited text import and export. The import reads the file in chunks of 64 KB that the lexer reads
// in place; a line cut by the chunk's end is moved to the front of the next chunk, so a line may not
// be longer than a chunk. Errors name the line in the file. The export writes a temporary file beside
// the target and renames it over the target once whole, so a failed export leaves the old file alone.

#include "engine/tables/data_cursor.h"

#include "engine/core/data_engine.h"
#include "engine/expr/import_parser.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"
#include "engine/os/os_file_replace.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/import_export_values.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/index_bulk_build.h"
#include "engine/tables/progress_steps.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/record_writer.h"
#include "engine/tables/remote_cursor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace qorvan {

namespace {

constexpr int32_t kChunkSize = 65536;
constexpr size_t kMaxValueText = 512;
constexpr size_t kOutputLimit = 65535;

bool IsDateTimeType(uint8_t type) {
  return type == dtDate || type == dtTime || type == dtTimeStamp;
}

bool IsNumberType(uint8_t type) {
  return type == dtFloat || type == dtBcd;
}

// Whether a CR LF lies between `from` and `end`.
bool HasLineEndFrom(const char* from, const char* end) {
  for (const char* p = from; p + 1 < end; ++p)
    if (p[0] == '\r' && p[1] == '\n')
      return true;
  return false;
}

// The cursor refreshes when the import ends, also when it fails.
struct TCursorRefreshAtEnd {
  TDataCursor& Cursor;
  ~TCursorRefreshAtEnd() {
    BestEffortCleanup([&] { Cursor.ForceRefresh(); });
  }
};

// The system's error on a text file being imported or exported names that file, as the file names
// the user gave (an export's temporary copy included); `otherwise` stands in when the system gave no
// error of its own.
[[noreturn]] void RaiseTextFileError(const std::string& fileName, uint16_t otherwise) {
  const auto code = static_cast<uint16_t>(OSErrorToEngineError());
  RaiseFileError(code != 0 ? code : otherwise, fileName);
}

} // namespace

int32_t TDataCursor::ImportTable(const std::string& fileToImport, char delimiter, uint16_t numberOfFields,
                                 std::vector<TFieldDefinition>& fieldDefinitions,
                                 const std::string& dateFormat, const std::string& timeFormat,
                                 char decSeparator, bool readHeaders, bool sendProgress) {
  if (FRemote) {
    // The server does not send the number of records read.
    const size_t count = readHeaders ? 0 : std::min<size_t>(numberOfFields, fieldDefinitions.size());
    const std::vector<TFieldDefinition> fields(fieldDefinitions.begin(), fieldDefinitions.begin() + count);
    FRemote->ImportTable(fileToImport, delimiter, fields, dateFormat, timeFormat, decSeparator, readHeaders,
                         sendProgress);
    return 0;
  }
  TCursorRefreshAtEnd refreshAtEnd{*this};
  OSFile file(OpenOSFile(fileToImport, {.ReadOnly = true, .Exclusive = true}));
  if (!file.IsOpen())
    RaiseTextFileError(fileToImport, QORVAN_READERR);
  const int64_t fileSize = SeekOSFile(file.Get(), 2, 0);
  if (fileSize < 0 || SeekOSFile(file.Get(), 0, 0) != 0)
    RaiseTextFileError(fileToImport, QORVAN_READERR);

  // Numbers are read under the process's number formats, as the user's other texts are.
  TLocaleSettings settings;
  DataEngine().GetLocaleSettings(settings);
  TImportParser parser(this);
  parser.FieldDelimiter = delimiter;
  parser.ErrorCode = QORVAN_IMPORTERROR;
  parser.ErrorDBName = ProperDataDirectoryName();
  parser.ErrorTableName = ProperTableName();
  parser.ErrorContext = "import data";

  // Cursor positions of the columns (0: the column is read and ignored).
  std::vector<int> columns;
  if (readHeaders) {
    fieldDefinitions.clear();
  } else {
    const size_t count = std::min<size_t>(numberOfFields, fieldDefinitions.size());
    for (size_t i = 0; i < count; ++i) {
      const TFieldDefinition& entry = fieldDefinitions[i];
      if (entry.FieldName.empty()) {
        columns.push_back(0);
        continue;
      }
      const TFieldDefinition& field = GetFieldDefinitionByName(entry.FieldName);
      columns.push_back(static_cast<int>(&field - FFieldDefinitions.data()) + 1);
    }
  }

  // An import into an empty table that this cursor holds alone builds the indexes bottom-up once the
  // records are in, also when the import stops part way, so that they hold exactly the records kept.
  // The unique indexes' kept keys are held aside meanwhile and refuse a duplicate record as an
  // insertion's unique check would. The cursor walks in physical order while the indexes are empty.
  std::optional<TUniqueKeyCheck> unique;
  std::optional<TIndexBulkBuilds> builds;
  const uint8_t indexPos = FIndexPos;
  if (FExclusive && !FReadOnly && !FCachedUpdates && !FResultSet && !InTransaction() && !RangeInEffect() &&
      !(FFilters && FFilters->AnyActive()) && PhysicalRecordsUsed() == 0) {
    SetIndexPos(kPhysicalOrderPos);
    TRecordWriter& writer = RecordWriter();
    const auto all = [](uint8_t) { return true; };
    TErrorContext context;
    context.TableName = ProperTableName();
    unique.emplace(writer, IndexFile(), all, FIndexBuildMemory);
    builds.emplace(writer, IndexFile(), all, context, FIndexBuildMemory);
  }
  const auto buildIndexes = [&] {
    if (!builds)
      return;
    try {
      TCursorWriteBracket bracket(*this);
      builds->Finish();
      FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
    } catch (...) {
      // The trees of a build that failed still hold its sinks: the writer goes with them.
      builds.reset();
      unique.reset();
      FRecordWriter.reset();
      throw;
    }
    builds.reset();
    unique.reset();
    SetIndexPos(indexPos);
  };

  std::vector<char> buffer(static_cast<size_t>(kChunkSize) + 1, 0);
  std::vector<uint8_t> record(FRecordSize);
  std::vector<uint8_t> value;
  InitRecord(record.data());
  TProgressSteps progress([this](uint16_t percent) { DoProgress(percent); }, ProgressPercent(), fileSize);
  int32_t imported = 0;
  int64_t bytesRead = 0;
  int32_t carried = 0;        // bytes of an unfinished line at the front of the buffer
  int32_t chunkFirstLine = 1; // the file's line number of the buffer's first line
  bool headerLine = readHeaders;
  bool lastChunk = false;

  const auto storeValue = [&](int pos, std::string text) {
    const TFieldDefinition& field = FFieldDefinitions[static_cast<size_t>(pos) - 1];
    if (text.size() > kMaxValueText)
      text.resize(kMaxValueText);
    if (field.DataType == dtBlob) {
      PutField(pos, record.data(), nullptr);
      return;
    }
    const size_t size = std::max<size_t>(kValueBufferSize, field.DataSize + 1u);
    value.assign(size, 0);
    std::memcpy(value.data(), text.data(), text.size());
    bool converted = false;
    if (IsDateTimeType(field.DataType))
      converted = ImportDateTimeValue(value.data(), field.DataType, dateFormat, timeFormat, size);
    else if (IsNumberType(field.DataType))
      converted =
          ImportNumberValue(value.data(), field.DataType, field.Decimals, decSeparator, settings, size);
    else
      converted = ConvertDataValue(dtString, static_cast<uint16_t>(text.size() + 1), 0, field.DataType,
                                   field.DataSize, field.DataDecimals, value.data());
    if (!converted)
      parser.InvalidExpressionError();
    PutField(pos, record.data(), value.data());
  };
  // The end of a line with or without content.
  const auto endLine = [&](bool hasContent) {
    if (headerLine) {
      if (!hasContent || columns.empty())
        parser.InvalidError("No fields specified");
      headerLine = false;
    } else if (hasContent) {
      PutRecordNo(record.data(), 0);
      AppendRecord(record.data(), {.UniqueCheck = unique ? &*unique : nullptr});
      // A record the error event skipped got no number, and keeps no keys.
      if (unique && GetRecordNo(record.data()) != 0)
        unique->Keep();
      ReleaseBlobHandles(record.data(), false);
      ++imported;
    }
    InitRecord(record.data());
  };

  try {
    while (!lastChunk) {
      const int32_t wanted = kChunkSize - carried;
      const int got = ReadOSFile(file.Get(), buffer.data() + carried, wanted);
      if (got < 0)
        RaiseTextFileError(fileToImport, QORVAN_READERR);
      bytesRead += got;
      lastChunk = got < wanted;
      const int32_t filled = carried + got;
      std::fill(buffer.begin() + filled, buffer.end(), 0);
      const char* const text = buffer.data();
      const char* const textEnd = text + filled;
      parser.FirstLine = chunkFirstLine;
      parser.SetExpression(text);
      if (columns.empty() && !readHeaders)
        parser.InvalidError("No fields specified");
      size_t column = 0;
      bool hasContent = false;
      carried = 0;
      for (bool chunkDone = false; !chunkDone;) {
        const uint8_t token = parser.NextToken();
        if (token == '\r') {
          if (parser.NextToken() != '\n')
            parser.ExpectedTokenError('\n');
          const char* next = parser.GetTokenPtr() + 1;
          endLine(hasContent);
          parser.IncLine();
          column = 0;
          hasContent = false;
          if (!lastChunk && !HasLineEndFrom(next, textEnd)) {
            carried = static_cast<int32_t>(textEnd - next);
            std::memmove(buffer.data(), next, static_cast<size_t>(carried));
            chunkFirstLine = parser.GetCurLine();
            chunkDone = true;
          }
        } else if (token == TImportParser::tkEnd) {
          // A zero byte inside the file, or a line that does not fit in a chunk.
          if (parser.GetTokenPtr() < textEnd || !lastChunk)
            parser.InvalidExpressionError();
          if (hasContent)
            endLine(true);
          chunkDone = true;
        } else if (token == static_cast<uint8_t>(delimiter)) {
          hasContent = true;
          ++column;
        } else if (token == TImportParser::tkValue || token == TImportParser::tkSingleQuoted ||
                   token == TImportParser::tkDoubleQuoted) {
          hasContent = true;
          const std::string textValue = parser.TokenAsString();
          if (headerLine) {
            const TFieldDefinition& field = GetFieldDefinitionByName(textValue);
            fieldDefinitions.push_back(field);
            columns.push_back(static_cast<int>(&field - FFieldDefinitions.data()) + 1);
          } else {
            if (column >= columns.size())
              parser.InvalidError("Invalid number of fields");
            if (columns[column] != 0)
              storeValue(columns[column], textValue);
          }
        } else {
          parser.InvalidExpressionError();
        }
      }
      if (sendProgress)
        progress.Done(bytesRead);
    }
  } catch (...) {
    buildIndexes();
    throw;
  }
  buildIndexes();
  if (sendProgress)
    progress.Finish();
  return imported;
}

int32_t TDataCursor::ExportTable(const std::string& exportToFile, char delimiter, uint16_t numberOfFields,
                                 const std::vector<TFieldDefinition>& fieldDefinitions,
                                 const std::string& dateFormat, const std::string& timeFormat,
                                 char decSeparator, bool writeHeaders, bool sendProgress) {
  if (FRemote) {
    // The server does not send the number of records written.
    const size_t count = std::min<size_t>(numberOfFields, fieldDefinitions.size());
    const std::vector<TFieldDefinition> fields(fieldDefinitions.begin(), fieldDefinitions.begin() + count);
    FRemote->ExportTable(exportToFile, delimiter, fields, dateFormat, timeFormat, decSeparator, writeHeaders,
                         sendProgress);
    return 0;
  }
  const size_t count = std::min<size_t>(numberOfFields, fieldDefinitions.size());
  if (count == 0)
    CheckError(QORVAN_EXPORTERROR, "No fields specified for export data");
  // Dates and numbers are written under the process's formats: its AM/PM texts, month and day names
  // and decimal separator.
  TLocaleSettings settings;
  DataEngine().GetLocaleSettings(settings);
  std::vector<int> positions;
  for (size_t i = 0; i < count; ++i) {
    const TFieldDefinition& field = GetFieldDefinitionByName(fieldDefinitions[i].FieldName);
    positions.push_back(static_cast<int>(&field - FFieldDefinitions.data()) + 1);
  }

  static std::atomic<uint32_t> counter{0};
  const std::string temporary =
      exportToFile + "." + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp";
  OSFile file(CreateOSFile(temporary, {.Temporary = true}));
  if (!file.IsOpen())
    RaiseTextFileError(exportToFile, QORVAN_WRITEERR);
  bool done = false;
  struct TDropTemporary {
    const std::string& Name;
    OSFile& File;
    bool& Done;
    ~TDropTemporary() {
      if (Done)
        return;
      File.Reset();
      DeleteOSFile(Name);
    }
  } dropTemporary{temporary, file, done};

  std::string out;
  out.reserve(kOutputLimit + 1);
  const auto flush = [&] {
    if (!out.empty() && WriteOSFile(file.Get(), out.data(), static_cast<int>(out.size())) < 0)
      RaiseTextFileError(exportToFile, QORVAN_WRITEERR);
    out.clear();
  };
  const auto put = [&](const std::string& piece, std::string_view separator) {
    const size_t length = piece.size() + separator.size();
    if (out.size() + length > kOutputLimit)
      flush();
    out += piece;
    out += separator;
    if (out.size() > kOutputLimit)
      flush();
  };
  // The delimiter may be the character 0 (an empty DELIMITER text): it is written like any other.
  const std::string delimiterText(1, delimiter);
  const auto separatorAfter = [&](size_t i) {
    return i + 1 == count ? std::string_view("\r\n") : std::string_view(delimiterText);
  };

  if (writeHeaders)
    for (size_t i = 0; i < count; ++i)
      put(FFieldDefinitions[static_cast<size_t>(positions[i]) - 1].FieldName, separatorAfter(i));

  std::vector<uint8_t> record(FRecordSize);
  std::vector<uint8_t> value;
  const int32_t total = RecordCount();
  TProgressSteps progress([this](uint16_t percent) { DoProgress(percent); }, ProgressPercent(), total);
  int32_t exported = 0;
  SetToBegin();
  while (GetNextRecord(record.data()) == 0) {
    for (size_t i = 0; i < count; ++i) {
      const int pos = positions[i];
      const TFieldDefinition& field = FFieldDefinitions[static_cast<size_t>(pos) - 1];
      const size_t size = std::max<size_t>(kValueBufferSize, field.DataSize + 1u);
      value.assign(size, 0);
      bool blank = true;
      if (field.DataType != dtBlob)
        GetField(pos, record.data(), value.data(), blank);
      std::string text;
      if (!blank) {
        bool converted = true;
        if (field.DataType == dtString) {
          value[size - 1] = 0;
          const std::string raw(reinterpret_cast<const char*>(value.data()));
          text.assign(1, '"');
          for (const char c : raw) {
            text += c;
            if (c == '"')
              text += '"';
          }
          text += '"';
        } else {
          if (IsDateTimeType(field.DataType))
            converted =
                ExportDateTimeValue(value.data(), field.DataType, dateFormat, timeFormat, settings, size);
          else if (IsNumberType(field.DataType))
            converted = ExportNumberValue(value.data(), field.DataType, decSeparator, settings, size);
          else
            converted = ConvertDataValue(field.DataType, field.DataSize, field.DataDecimals, dtString,
                                         static_cast<uint16_t>(kValueBufferSize), 0, value.data());
          value[size - 1] = 0;
          text = reinterpret_cast<const char*>(value.data());
        }
        if (!converted) {
          TErrorContext context;
          context.TableName = ProperTableName();
          context.DatabaseName = ProperDataDirectoryName();
          context.FieldName = field.FieldName;
          context.Message = "Error exporting data value";
          RaiseError(QORVAN_EXPORTERROR, context);
        }
      }
      put(text, separatorAfter(i));
    }
    ++exported;
    if (sendProgress)
      progress.Done(exported);
  }
  flush();
  if (!FlushOSFile(file.Get()))
    RaiseTextFileError(exportToFile, QORVAN_WRITEERR);
  file.Reset();
  // The finished file is renamed over the old one in one step, never after deleting it: a failure at
  // any point leaves the old file whole (and the temporary goes). An existing file keeps its spelling;
  // a read-only one is not replaced.
  const FoundFile target = FindOSFile(exportToFile);
  if (target.state == FoundFileState::kAmbiguous)
    RaiseTextFileError(exportToFile, QORVAN_WRITEERR);
  const std::string& finalName = target.state == FoundFileState::kFound ? target.name : exportToFile;
  if (target.state == FoundFileState::kFound && FileReadOnlyState(finalName) == 1) {
    SetLastOSError(os_error::kAccessDenied, EACCES);
    RaiseTextFileError(exportToFile, QORVAN_WRITEERR);
  }
  if (!ReplaceOSFile(temporary, finalName))
    RaiseTextFileError(exportToFile, QORVAN_WRITEERR);
  done = true;
  if (sendProgress)
    progress.Finish();
  return exported;
}

} // namespace qorvan
