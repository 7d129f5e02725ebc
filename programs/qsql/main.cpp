// qsql: runs SQL statements on a database folder, or on a database of a qorvan-server, and prints what
// each one gave. `qsql --help` tells how.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/engine_error.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "programs/qsql/qsql_connect.h"
#include "programs/qsql/qsql_input.h"
#include "programs/qsql/qsql_output.h"

#include <cctype>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace qorvan {
namespace {

// Each text gets a statement object of its own. Failures are written to `out` as an ERR line and
// become a false return, so the caller can go on with the next statement. The inner try covers
// preparing, running and printing; the outer one covers creating the statement and reading its
// plan.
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
      // Just the addresses of the definitions are collected, so `parameters` has to stay unchanged
      // until the statement has run. It is const here because the same block serves every
      // statement.
      for (const TFieldDefinition& definition : parameters.Definitions)
        block.Definitions.push_back(&definition);
      block.RecordBuffer = parameters.Buffer;
      // The pointer stays null when the statement yields no result; then the TYPE and ROWS lines
      // are all that is printed.
      TDataCursor* result = nullptr;
      statement.ExecuteStatement(result, block, plan, planText);
      out << "ROWS " << statement.RowsAffected() << "\n";
      if (result != nullptr)
        PrintResultRows(*result, out);
    } catch (const EQORVANEngineError& error) {
      // An error while preparing gives ERR without a TYPE line; one while executing comes after
      // TYPE, and one while rows are printed comes after ROWS.
      out << ErrorLine(error) << "\n";
      ok = false;
    } catch (const std::exception& error) {
      // A fault of the platform's arithmetic (an invalid operation, an overflow) that the engine
      // passes on as it is: shown like an engine error, and the script goes on.
      out << "ERR - " << error.what() << "\n";
      ok = false;
    }
    // This stands after the inner handlers, so a plan is asked for even when the statement failed.
    if (plan)
      out << Cp1252ToUtf8(PlanAsLines(statement.PlanText()));
  } catch (const EQORVANEngineError& error) {
    out << ErrorLine(error) << "\n";
    ok = false;
  }
  return ok;
}

const char* const kUsage =
    "Usage: qsql FOLDER [options] (SQL... | -f SCRIPT)\n"
    "       qsql --remote HOST:PORT USER DATABASE [--password-file FILE] [options] (SQL... | -f SCRIPT)\n"
    "Runs each SQL argument as one statement (or the statements of SCRIPT, separated by lines holding\n"
    "only GO) on the database folder FOLDER, or with --remote on the database DATABASE of the\n"
    "qorvan-server at HOST:PORT, logged in as USER over an enciphered connection.\n"
    "  --password-file FILE   encryption_password (the connection key, the server's own) and\n"
    "                         user_password (USER's password) as key=value lines; mode 0600.\n"
    "                         admin_user, admin_password and config_password are skipped, so the\n"
    "                         server's own file serves on the server's machine\n"
    "  -p TYPE:VALUE          a parameter of every statement, in order: INTEGER, SMALLINT, LARGEINT,\n"
    "                         FLOAT, BOOLEAN, VARCHAR, MEMO, DATE, TIME or TIMESTAMP; \\N is NULL\n"
    "  --plan                 print each statement's plan\n"
    "  --live                 ask for live results\n"
    "  --help                 this text\n"
    "Secrets never come from the command line: QORVAN_ENCRYPTION_PASSWORD and QORVAN_USER_PASSWORD serve\n"
    "when the password file does not give them; without a key the connection uses the built-in one.\n"
    "Per statement it prints \"TYPE n\", \"ROWS n\", a result's columns and rows as tab-separated lines\n"
    "(UTF-8, \\N for NULL) and \"ERR code text\" for an error. A connection, login or database that\n"
    "cannot be opened gives one line \"qsql: ERR code text\" on standard error.\n"
    "Exit status:\n"
    "  0  every statement ran\n"
    "  1  a statement failed (its ERR line says why)\n"
    "  2  bad usage, or a password file that cannot be read\n"
    "  3  the server cannot be reached or refused the connection, or the database cannot be opened\n"
    "  4  the server refused the login: wrong user name or password\n"
    "  5  the server could not read the login: the connection key is not the server's\n";

// "--word-word": an option this program does not know (a statement holds spaces or other signs).
bool IsOptionName(const std::string& argument) {
  // Two dashes alone do not count as an option name. `--plna` does, while `-- note` and `--Plan`
  // do not, because of the space and the capital, and are taken as SQL.
  if (argument.size() < 3 || argument.compare(0, 2, "--") != 0)
    return false;
  // The cast matters for bytes of 128 and above: where char is signed they would reach islower as
  // negative values, which it does not accept.
  for (size_t i = 2; i < argument.size(); ++i)
    if (!(std::islower(static_cast<unsigned char>(argument[i])) || argument[i] == '-'))
      return false;
  return true;
}

int Usage(const std::string& why) {
  std::cerr << "qsql: " << why << " (qsql --help tells how)\n";
  return kQsqlUsage;
}

// Everything that can be wrong with the arguments or the secrets is settled before the engine is
// initialized, so those returns need no `Reset`. After that the order is fixed: open the target,
// run the statements, close the directory, reset the engine.
int Main(int argc, char** argv) {
  // Help is recognized as the sole argument; `qsql FOLDER --help` ends as an unknown option.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << kUsage;
    return kQsqlAllRan;
  }
  if (argc < 3)
    return Usage("nothing to run");
  TQsqlTarget target;
  int first = 2;
  if (std::string(argv[1]) == "--remote") {
    // Six counts the program name, --remote, its three values and at least one more argument; the
    // options and statements then start at index 5.
    if (argc < 6)
      return Usage("--remote needs HOST:PORT, USER, DATABASE and a statement");
    const std::string address = argv[2];
    // Splitting at the last colon keeps a host that holds colons whole: `::1:8000` gives host
    // `::1` and port 8000. A colon in first place would mean an empty host.
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0)
      return Usage("--remote needs HOST:PORT, not '" + address + "'");
    target.Remote = true;
    target.Host = address.substr(0, colon);
    try {
      // stoi stops at the first character that is no digit, so the count it used is compared with
      // the length of the port text: `db:80x` uses 2 of 3 characters and is refused. The throw
      // lands in the handler below, together with stoi's own for an empty or too large number.
      size_t used = 0;
      target.Port = std::stoi(address.substr(colon + 1), &used);
      if (used != address.size() - colon - 1 || target.Port < 1 || target.Port > 65535)
        throw std::out_of_range("port");
    } catch (const std::exception&) {
      return Usage("bad port in '" + address + "'");
    }
    target.User = argv[3];
    target.Database = argv[4];
    first = 5;
  } else {
    target.Folder = argv[1];
    // `/data` becomes `/data/`, but an empty argument stays empty, since adding the slash would
    // turn it into the root folder.
    if (!target.Folder.empty() && target.Folder.back() != '/')
      target.Folder += '/';
  }
  bool plan = false, live = false;
  std::string passwordFile;
  TParameterBlock parameters;
  std::vector<TStatementText> statements;
  // Nothing runs inside this loop, so options and statements may be mixed: a --plan given last
  // still applies to the first statement. Order counts among the -p values, which are numbered as
  // they come, and among the statements.
  for (int i = first; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--plan") {
      plan = true;
    } else if (argument == "--live") {
      live = true;
    } else if (argument == "--password-file" && i + 1 < argc) {
      passwordFile = argv[++i];
    } else if (argument == "-p" && i + 1 < argc) {
      if (!AddParameter(parameters, argv[++i]))
        return Usage(std::string("bad parameter ") + argv[i]);
    } else if (argument == "-f" && i + 1 < argc) {
      // Binary mode hands the bytes over as they are; `ReadScript` deals with CR LF line ends
      // itself.
      std::ifstream script(argv[++i], std::ios::binary);
      if (!script)
        return Usage(std::string("cannot read ") + argv[i]);
      for (TStatementText& statement : ReadScript(script))
        statements.push_back(std::move(statement));
    } else if (IsOptionName(argument)) {
      // A mistyped option stops the run here instead of reaching the engine as a statement.
      return Usage("unknown option " + argument);
    } else {
      statements.push_back({argument, 1});
    }
  }
  if (target.Remote) {
    try {
      // This has to come before the two checks below, since it sets both the password and
      // `BuiltInKey`, with the environment filling what the file left out.
      ReadQsqlSecrets(passwordFile, target);
    } catch (const std::exception& error) {
      std::cerr << "qsql: " << error.what() << "\n";
      return kQsqlUsage;
    }
    // An empty password counts as none and is refused before a connection is tried.
    if (target.Password.IsEmpty())
      return Usage("no password for " + target.User +
                   ": give user_password in the password file or QORVAN_USER_PASSWORD");
    if (target.BuiltInKey)
      std::cerr << "qsql: warning: no encryption_password: the connection uses the built-in key, which every "
                   "copy of the program knows\n";
  }
  // The slots receive addresses of the memo texts, so this waits until the loop has added the last
  // parameter, and the block must not change from here on.
  FillMemoSlots(parameters);
  InstallSharedIndexFile();
  TDataEngine& engine = DataEngine();
  engine.Initialize("qorvan.lck");
  bool allRan = true;
  {
    int status = kQsqlAllRan;
    // On null the reason has already been written to standard error and `status` holds the exit
    // code, so what is left is to undo `Initialize`.
    TDataDirectory* directory = OpenQsqlTarget(engine, target, status);
    if (directory == nullptr) {
      engine.Reset();
      return status;
    }
    // The call stands left of && so that it is made even after a failure; the other way round, the
    // first failure would skip the rest. Outcomes true, false, true run all three and give false.
    // An empty list leaves true.
    for (const TStatementText& statement : statements)
      allRan = RunStatement(*directory, statement, parameters, plan, live, std::cout) && allRan;
    directory->DataSession().CloseDataDirectory(directory);
  }
  engine.Reset();
  std::cout.flush();
  return allRan ? kQsqlAllRan : kQsqlStatementFailed;
}

} // namespace
} // namespace qorvan

int main(int argc, char** argv) {
  // Whatever escapes is said in one line; the program never ends on an uncaught exception.
  try {
    return qorvan::Main(argc, argv);
  } catch (const qorvan::EQORVANEngineError& error) {
    std::cerr << "qsql: " << qorvan::ErrorLine(error) << "\n";
  } catch (const std::exception& error) {
    std::cerr << "qsql: " << error.what() << "\n";
  } catch (...) {
    std::cerr << "qsql: an unknown failure\n";
  }
  // An exception that got this far shares status 1 with a failed statement, but its text is on
  // standard error rather than among the results.
  return qorvan::kQsqlStatementFailed;
}
