/*
 * Turns the command line, the password file and the environment into one TServerProgramOptions, or
 * raises an error for main to print. ParseServerOptions sets defaults, walks the arguments, adds
 * secrets from the password file and then from the environment, and only after that checks the
 * combination, because options may come in any order and a secret from either source. The numeric
 * limits live in one table that both the --limit parser and the help text read. EServerOptionError
 * marks a mistake on the command line, which main answers with a pointer to --help.
 */
#include "server_options.h"

#include "engine/os/os_secret_file.h"
#include "engine/runtime/text_routines.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <unistd.h>

namespace qorvan {

namespace {

// A whole decimal number within [low, high]; otherwise an option error naming the option.
long long ParseNumber(const std::string& name, const std::string& value, long long low, long long high) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would reject a good number.
  errno = 0;
  long long number = std::strtoll(value.c_str(), &end, 10);
  // The empty text needs its own test, because there end already points at the terminator. "12x"
  // fails as end stops at the x, and both bounds are themselves accepted.
  if (value.empty() || *end != '\0' || errno != 0 || number < low || number > high)
    throw EServerOptionError("Invalid value for " + name + ": '" + value + "' (a whole number from " +
                             std::to_string(low) + " to " + std::to_string(high) + ")");
  return number;
}

// Accepts 0 as well; for the administration port main then starts no administration listener.
int32_t ParsePort(const std::string& name, const std::string& value) {
  return static_cast<int32_t>(ParseNumber(name, value, 0, 65535));
}

// The limits --limit reaches: name, range and where the value goes.
struct TLimitOption {
  const char* Name;
  long long Low, High;
  // Set and Get hide the field's type, so that limits of different integer types fit in one table.
  // Set does no checking of its own: ParseLimit passes it a number already within Low and High.
  std::function<void(TServerLimits&, long long)> Set;
  std::function<long long(const TServerLimits&)> Get;
  const char* Meaning;
};

// T is deduced from the member pointer. Set casts to it without a check, so the high bound of an
// entry must fit the field's type.
template <typename T>
TLimitOption Limit(const char* name, long long low, long long high, T TServerLimits::*field,
                   const char* meaning) {
  return {name,
          low,
          high,
          [field](TServerLimits& limits, long long value) { limits.*field = static_cast<T>(value); },
          [field](const TServerLimits& limits) { return static_cast<long long>(limits.*field); },
          meaning};
}

// Built on the first call and kept for the life of the program. The order here is the order in the
// help, and an entry added here is at once both accepted by --limit and listed by ServerUsage.
const std::vector<TLimitOption>& LimitOptions() {
  static const std::vector<TLimitOption> options = {
      Limit("max-frame-size", 64, 1ll << 31, &TServerLimits::MaxFrameSize, "largest request, bytes"),
      Limit("max-login-frame-size", 1024, 1ll << 31, &TServerLimits::MaxLoginFrameSize,
            "largest request before a login, bytes"),
      Limit("frame-deadline-ms", 100, 3600000, &TServerLimits::FrameDeadlineMs,
            "time to send a whole request"),
      Limit("login-deadline-ms", 100, 3600000, &TServerLimits::LoginDeadlineMs,
            "time from a new connection to its login"),
      Limit("max-pending-logins", 1, 4096, &TServerLimits::MaxPendingLogins,
            "connections of a listener not logged in; the oldest goes"),
      Limit("max-admin-connections", 1, 4096, &TServerLimits::MaxAdminConnections,
            "connections of the administration listener"),
      Limit("login-refusal-delay-ms", 0, 600000, &TServerLimits::LoginRefusalDelayMs,
            "delay of a first refused login; doubles per refusal"),
      Limit("max-login-refusal-delay-ms", 0, 600000, &TServerLimits::MaxLoginRefusalDelayMs,
            "longest delay of a refused login"),
      Limit("login-refusal-memory-ms", 0, 86400000, &TServerLimits::LoginRefusalMemoryMs,
            "quiet time that forgets an address's or user's refusals"),
      Limit("max-login-refusals", 1, 1000, &TServerLimits::MaxLoginRefusals,
            "refused logins that close a connection"),
      Limit("remembered-logins", 1, 1000000, &TServerLimits::MaxRememberedLogins,
            "addresses and user names whose refusals are kept"),
      Limit("password-checks", 1, 256, &TServerLimits::MaxPasswordChecks, "password checks at once"),
      Limit("waiting-password-checks", 0, 100000, &TServerLimits::MaxWaitingPasswordChecks,
            "logins that may wait for a password check"),
  };
  return options;
}

// Sets one limit from NAME=VALUE, split at the first '='. "password-checks=8" looks up
// password-checks and stores 8 after the range check; a limit given twice keeps the last value.
void ParseLimit(const std::string& text, TServerLimits& limits) {
  size_t equals = text.find('=');
  std::string name = text.substr(0, equals);
  for (const TLimitOption& option : LimitOptions())
    if (name == option.Name) {
      // Without '=' the whole text was taken as the name, so a known name is reported as lacking
      // its value and an unknown one falls through to the error below.
      if (equals == std::string::npos)
        throw EServerOptionError("Missing value for --limit " + name + " (NAME=VALUE)");
      option.Set(limits, ParseNumber("--limit " + name, text.substr(equals + 1), option.Low, option.High));
      return;
    }
  throw EServerOptionError("Unknown limit: '" + name + "'");
}

// The secrets the server takes from its password file (engine/os/os_secret_file.h).
void ReadPasswordFile(const std::string& path, TServerProgramOptions& options) {
  // Runs after the arguments and before the environment, so a secret set here wins over its
  // variable. Only the user name is trimmed; blanks in a password are passed on as read. An
  // unknown key stops the start, so a misspelt one is not silently ignored.
  for (const auto& [key, value] : ReadSecretFile(path)) {
    if (key == "admin_user")
      options.AdminUser = std::string(TrimBlanks(value));
    else if (key == "admin_password")
      options.AdminPassword = TSecretText(value);
    else if (key == "encryption_password")
      options.Settings.EncryptionPassword = TSecretText(value);
    else if (key == "config_password")
      options.Settings.ConfigPassword = TSecretText(value);
    else if (key == "user_password")
      options.NewUserPassword = TSecretText(value);
    else
      throw std::runtime_error("The password file " + path + " holds an unknown key: " + key);
  }
}

} // namespace

std::string ServerUsage() {
  std::string usage =
      "Usage: qorvan-server [options]\n"
      "  --name TEXT              server name (default QORVAN)\n"
      "  --description TEXT       server description\n"
      "  --main-address ADDR      address of the data listener (default 127.0.0.1; \"\" for all)\n"
      "  --main-port N            port of the data listener (default 12005)\n"
      "  --admin-address ADDR     address of the administration listener (default 127.0.0.1)\n"
      "  --admin-port N           port of the administration listener (default 12006; 0 disables)\n"
      "  --encrypted-only         refuse data connections that are not enciphered\n"
      "  --temp-dir DIR           folder for the sessions' temporary files\n"
      "  --config FILE            the configuration file (users, databases, rights, events;\n"
      "                           \".scf\" is added); without it changes stay in memory\n"
      "  --allow-built-in-config-key  listen beyond the loopback address although the\n"
      "                           configuration file has no config_password of its own\n"
      "  --add-database NAME=FOLDER, --add-user NAME[=CONNECTIONS],\n"
      "  --grant DATABASE=USER:RIGHT,...\n"
      "                           change the --config file (with the server stopped) and exit;\n"
      "                           CONNECTIONS: the user's connections at once (default 100);\n"
      "                           rights: read insert update delete create alter drop rename\n"
      "                           maintain backup restore, or all; USER may hold '*'\n"
      "  --password-file FILE     admin_user, admin_password, encryption_password,\n"
      "                           config_password and user_password (of --add-user) as\n"
      "                           key=value lines; the file must be mode 0600\n"
      "  --log FILE               append the server log to FILE (default standard error)\n"
      "  --max-connections N      logged-in data connections at once (default 100)\n"
      "  --max-frame-size BYTES   largest request accepted (default 64 MiB)\n"
      "  --memory-arenas N        memory arenas of the C library (default 2)\n"
      "  --mmap-threshold BYTES   blocks from this size get pages of their own (default 131072)\n"
      "  --limit NAME=VALUE       a guard against hostile peers (repeatable):\n";
  // The defaults shown come from a default-constructed TServerLimits, so they follow the struct;
  // those in the text above are written by hand and must be changed along with the code.
  const TServerLimits defaults;
  for (const TLimitOption& option : LimitOptions()) {
    std::string line =
        "      " + std::string(option.Name) + " (default " + std::to_string(option.Get(defaults)) + ")";
    // Meanings start at column 52, or one blank after a longer entry: 40 characters are padded to
    // 52, while 55 become 56.
    line.resize(std::max<size_t>(line.size() + 1, 52), ' ');
    usage += line + option.Meaning + "\n";
  }
  usage += "Environment: QORVAN_ADMIN_PASSWORD, QORVAN_ENCRYPTION_PASSWORD, QORVAN_CONFIG_PASSWORD,\n"
           "QORVAN_USER_PASSWORD\n"
           "(used when the password file does not give them). SIGTERM stops the server cleanly.\n";
  return usage;
}

TServerProgramOptions ParseServerOptions(const std::vector<std::string>& arguments) {
  TServerProgramOptions options;
  // Both listeners start on the loopback address, so serving other machines takes an explicit
  // option. ServerUsage repeats these values as text.
  options.Settings.Name = "QORVAN";
  options.Settings.MainAddress = "127.0.0.1";
  options.Settings.MainPort = 12005;
  options.Settings.AdminAddress = "127.0.0.1";
  options.Settings.AdminPort = 12006;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option.
    // Whatever follows is taken: "--name --log" names the server "--log". Call it once per option,
    // since each call consumes another argument.
    auto value = [&]() -> std::string {
      if (i + 1 >= arguments.size())
        throw EServerOptionError("Missing value for " + option);
      return arguments[++i];
    };
    // Parsing goes on after --help, so a bad option later on the line still raises an error
    // instead of showing the help.
    if (option == "--help" || option == "-h")
      options.ShowHelp = true;
    else if (option == "--name")
      options.Settings.Name = value();
    else if (option == "--description")
      options.Settings.Description = value();
    else if (option == "--main-address")
      options.Settings.MainAddress = value();
    else if (option == "--main-port")
      options.Settings.MainPort = ParsePort(option, value());
    else if (option == "--admin-address")
      options.Settings.AdminAddress = value();
    else if (option == "--admin-port")
      options.Settings.AdminPort = ParsePort(option, value());
    else if (option == "--encrypted-only")
      options.Settings.EncryptedOnly = true;
    else if (option == "--temp-dir")
      options.TemporaryDirectory = value();
    else if (option == "--config")
      options.Settings.ConfigFileName = value();
    else if (option == "--allow-built-in-config-key")
      options.AllowBuiltInConfigKey = true;
    else if (option == "--add-database")
      options.ConfigCommands.push_back(ParseAddDatabase(value()));
    else if (option == "--add-user")
      options.ConfigCommands.push_back(ParseAddUser(value()));
    else if (option == "--grant")
      options.ConfigCommands.push_back(ParseGrant(value()));
    else if (option == "--password-file")
      options.PasswordFile = value();
    else if (option == "--log")
      options.LogFile = value();
    else if (option == "--max-frame-size")
      ParseLimit("max-frame-size=" + value(), options.Limits);
    else if (option == "--limit")
      ParseLimit(value(), options.Limits);
    else if (option == "--max-connections")
      options.MaxConnections = static_cast<int32_t>(ParseNumber(option, value(), 0, 65535));
    else if (option == "--memory-arenas")
      options.MemoryArenas = static_cast<int32_t>(ParseNumber(option, value(), 1, 1024));
    else if (option == "--mmap-threshold")
      options.MemoryMapThreshold = static_cast<size_t>(ParseNumber(option, value(), 4096, 32ll << 20));
    else
      throw EServerOptionError("Unknown option: " + option);
  }
  // Returns before any secret is read or required, so the help works without a password file or
  // administrator password.
  if (options.ShowHelp)
    return options;
  if (!options.PasswordFile.empty())
    ReadPasswordFile(options.PasswordFile, options);
  // Fills a secret only if the password file left it empty. A variable that is set but empty
  // counts as not given.
  auto fromEnvironment = [](TSecretText& secret, const char* name) {
    if (secret.IsEmpty())
      if (const char* text = std::getenv(name); text && *text)
        secret = TSecretText(text);
  };
  fromEnvironment(options.AdminPassword, "QORVAN_ADMIN_PASSWORD");
  fromEnvironment(options.Settings.EncryptionPassword, "QORVAN_ENCRYPTION_PASSWORD");
  fromEnvironment(options.Settings.ConfigPassword, "QORVAN_CONFIG_PASSWORD");
  fromEnvironment(options.NewUserPassword, "QORVAN_USER_PASSWORD");
  // Checked after the loop, so --config may stand before or after the commands that need it.
  if (!options.ConfigCommands.empty() && options.Settings.ConfigFileName.empty())
    throw EServerOptionError("--add-database, --add-user and --grant change the file given by --config");
  // Every copy of the program knows the built-in key: a file under it must not serve other machines.
  auto loopback = [](const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address == "localhost";
  };
  // Needs the final ConfigPassword, so it must stay below the environment step. The administration
  // address counts only when its port is not 0. For example, --config with --main-address "" and
  // no config_password is refused, while the default addresses pass. Runs that only change the
  // configuration file go through this check too.
  if (!options.Settings.ConfigFileName.empty() && options.Settings.ConfigPassword.IsEmpty() &&
      !options.AllowBuiltInConfigKey &&
      (!loopback(options.Settings.MainAddress) ||
       (options.Settings.AdminPort != 0 && !loopback(options.Settings.AdminAddress))))
    throw std::runtime_error("The configuration file would be enciphered with the built-in key, which every "
                             "copy of the program knows: give config_password in the password file before "
                             "listening beyond the loopback address (or --allow-built-in-config-key)");
  // The password makes the administrator of a new configuration; a configuration file that exists
  // holds its users already.
  bool newConfiguration = options.Settings.ConfigFileName.empty() ||
                          ::access(ConfigurationFileName(options.Settings.ConfigFileName).c_str(), F_OK) != 0;
  // With an existing file an empty administrator password is accepted and passed on as it is.
  if (options.AdminPassword.IsEmpty() && newConfiguration)
    throw std::runtime_error("No administrator password: give admin_password in the password file or "
                             "QORVAN_ADMIN_PASSWORD");
  // AdminUser starts as "Admin" and only the password file changes it, so this catches an
  // admin_user line with a blank value.
  if (options.AdminUser.empty())
    throw std::runtime_error("The administrator's user name is empty");
  return options;
}

} // namespace qorvan
