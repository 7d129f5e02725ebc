// qsql: a test-only runner of SQL statements on a database folder.
//
//   qsql FOLDER [--plan] [--live] [-p TYPE:VALUE]... SQL...
//   qsql FOLDER [--plan] [--live] [-p TYPE:VALUE]... -f SCRIPT
//   qsql --remote HOST:PORT USER DATABASE [--plan] [--live] [-p TYPE:VALUE]... (SQL... | -f SCRIPT)
//
// With --remote the statements run on a database server, in its database DATABASE, logged in as USER
// with the password in the environment variable QSQL_PASSWORD.
//
// Each SQL argument is one statement; a script holds statements separated by lines holding only GO
// (empty statements are skipped). Per statement it prints "TYPE n", "ROWS n", a SELECT's columns and
// rows as tab-separated lines, "ERR code message" on an error, and the plan with --plan. Parameters
// (-p) are given to every statement in order: TYPE is INTEGER, SMALLINT, LARGEINT, FLOAT, BOOLEAN,
// VARCHAR, MEMO, DATE, TIME or TIMESTAMP, and the VALUE \N is NULL. Arguments and output are UTF-8.
// Exits 0 when every statement ran, 1 when one failed, 2 on bad usage.

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_client.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/literal_text.h"
#include "engine/runtime/secret_text.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"
#include "tests/tools/qsql/qsql_output.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qorvan {
namespace {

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

std::string Upper(std::string text) {
  for (char& c : text)
    c = AsciiUpperChar(c);
  return text;
}

// Appends one parameter given as TYPE:VALUE; false for an unknown type or a value that does not read.
bool AddParameter(TParameterBlock& block, const std::string& argument) {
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
    if (value != "\\N")
      return false;
  }
  const bool isNull = value == "\\N";
  definition.DataSize = definition.DataType == dtBlob ? 0 : static_cast<uint16_t>(bytes.size());
  definition.Offset = static_cast<uint16_t>(block.Buffer.size());
  if (block.Buffer.size() + 1 + bytes.size() > static_cast<size_t>(kMaxParameterBlockSize))
    return false;
  block.Buffer.push_back(isNull ? 0 : 1);
  block.Buffer.insert(block.Buffer.end(), bytes.begin(), bytes.end());
  block.Definitions.push_back(definition);
  return true;
}

// Memo slots point at the kept texts; done once every parameter is added (the buffer no longer moves).
void FillMemoSlots(TParameterBlock& block) {
  size_t memo = 0;
  for (const TFieldDefinition& definition : block.Definitions) {
    if (definition.DataType != dtBlob)
      continue;
    const std::string& text = block.Memos[memo++];
    uint8_t* slot = block.Buffer.data() + definition.Offset + 1;
    PutFixed32(slot, static_cast<uint32_t>(text.size()));
    const char* address = text.data();
    std::memcpy(slot + 4, &address, sizeof address);
  }
}

std::vector<TStatementText> ReadScript(std::istream& in) {
  std::vector<TStatementText> statements;
  TStatementText current;
  std::string line;
  int32_t number = 0;
  const auto flush = [&] {
    if (current.Text.find_first_not_of(" \t\r\n") != std::string::npos)
      statements.push_back(current);
    current = {};
    current.Line = number + 1;
  };
  while (std::getline(in, line)) {
    ++number;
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
  flush();
  return statements;
}

// The engine error's text without its "QORVAN Engine Error # n " prefix.
std::string ErrorText(const EQORVANEngineError& error) {
  const std::string prefix = "QORVAN Engine Error # " + std::to_string(error.ErrorCode()) + " ";
  const std::string& message = error.Message();
  return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

bool RunStatement(TDataDirectory& directory, const TStatementText& text, const TParameterBlock& parameters,
                  bool plan, bool live, std::ostream& out) {
  std::string planText;
  bool ok = true;
  try {
    TQueryStatement statement(directory);
    statement.SetWantLiveResult(live);
    try {
      statement.PrepareStatement(Utf8ToCp1252(text.Text), text.Line, 1);
      out << "TYPE " << static_cast<int>(statement.StatementType()) << "\n";
      TStatementParameters block;
      for (const TFieldDefinition& definition : parameters.Definitions)
        block.Definitions.push_back(&definition);
      block.RecordBuffer = parameters.Buffer;
      TDataCursor* result = nullptr;
      statement.ExecuteStatement(result, block, plan, planText);
      out << "ROWS " << statement.RowsAffected() << "\n";
      if (result != nullptr)
        PrintResultRows(*result, out);
    } catch (const EQORVANEngineError& error) {
      out << "ERR " << error.ErrorCode() << " " << Cp1252ToUtf8(ErrorText(error)) << "\n";
      ok = false;
    } catch (const std::exception& error) {
      // A fault of the platform's arithmetic (an invalid operation, an overflow) that the engine
      // passes on as it is: shown like an engine error, and the script goes on.
      out << "ERR - " << error.what() << "\n";
      ok = false;
    }
    if (plan)
      out << Cp1252ToUtf8(PlanAsLines(statement.PlanText()));
  } catch (const EQORVANEngineError& error) {
    out << "ERR " << error.ErrorCode() << " " << Cp1252ToUtf8(ErrorText(error)) << "\n";
    ok = false;
  }
  return ok;
}

int Usage() {
  std::cerr << "usage: qsql FOLDER [--plan] [--live] [-p TYPE:VALUE]... (SQL... | -f SCRIPT)\n"
               "       qsql --remote HOST:PORT USER DATABASE [options]... (SQL... | -f SCRIPT)\n";
  return 2;
}

// Where the statements run: a folder here, or a database of a server.
struct TTarget {
  std::string Folder;
  bool Remote = false;
  std::string Host;
  int32_t Port = 0;
  std::string User;
  std::string Database;
};

// Opens the target's database on a new session; prints the error and gives null when it cannot.
TDataDirectory* OpenTarget(TDataEngine& engine, const TTarget& target) {
  TDataSession& session = engine.StartDataSession();
  try {
    if (!target.Remote)
      return session.OpenDataDirectory("", Utf8ToCp1252(target.Folder));
    session.SetIsRemote(true);
    session.Address = target.Host;
    session.Port = target.Port;
    session.TimeOut = 30;
    session.UserName = Utf8ToCp1252(target.User);
    const char* password = std::getenv("QSQL_PASSWORD");
    session.Password = TSecretText(password != nullptr ? password : "");
    session.Remote().Connect();
    session.Remote().Login();
    return session.OpenDataDirectory(Utf8ToCp1252(target.Database), "");
  } catch (const EQORVANEngineError& error) {
    std::cout << "ERR " << error.ErrorCode() << " " << Cp1252ToUtf8(ErrorText(error)) << "\n";
    return nullptr;
  }
}

int Main(int argc, char** argv) {
  if (argc < 3)
    return Usage();
  TTarget target;
  int first = 2;
  if (std::string(argv[1]) == "--remote") {
    if (argc < 6)
      return Usage();
    const std::string address = argv[2];
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos)
      return Usage();
    target.Remote = true;
    target.Host = address.substr(0, colon);
    try {
      target.Port = std::stoi(address.substr(colon + 1));
    } catch (const std::exception&) {
      return Usage();
    }
    target.User = argv[3];
    target.Database = argv[4];
    first = 5;
  } else {
    target.Folder = argv[1];
    if (!target.Folder.empty() && target.Folder.back() != '/')
      target.Folder += '/';
  }
  bool plan = false, live = false;
  TParameterBlock parameters;
  std::vector<TStatementText> statements;
  for (int i = first; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--plan") {
      plan = true;
    } else if (argument == "--live") {
      live = true;
    } else if (argument == "-p" && i + 1 < argc) {
      if (!AddParameter(parameters, argv[++i])) {
        std::cerr << "qsql: bad parameter " << argv[i] << "\n";
        return 2;
      }
    } else if (argument == "-f" && i + 1 < argc) {
      std::ifstream script(argv[++i], std::ios::binary);
      if (!script) {
        std::cerr << "qsql: cannot read " << argv[i] << "\n";
        return 2;
      }
      for (TStatementText& statement : ReadScript(script))
        statements.push_back(std::move(statement));
    } else {
      statements.push_back({argument, 1});
    }
  }
  FillMemoSlots(parameters);
  InstallSharedIndexFile();
  TDataEngine& engine = DataEngine();
  engine.Initialize("qorvan.lck");
  bool allRan = true;
  {
    TDataDirectory* directory = OpenTarget(engine, target);
    if (directory == nullptr) {
      engine.Reset();
      return 1;
    }
    for (const TStatementText& statement : statements)
      allRan = RunStatement(*directory, statement, parameters, plan, live, std::cout) && allRan;
    directory->DataSession().CloseDataDirectory(directory);
  }
  engine.Reset();
  std::cout.flush();
  return allRan ? 0 : 1;
}

} // namespace
} // namespace qorvan

int main(int argc, char** argv) {
  return qorvan::Main(argc, argv);
}
