#include "server_options.h"

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qorvan {

namespace {

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return {};
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

int32_t ParsePort(const std::string& name, const std::string& value) {
  char* end = nullptr;
  long port = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || port < 0 || port > 65535)
    throw std::runtime_error("Invalid value for " + name + ": " + value);
  return static_cast<int32_t>(port);
}

// key=value lines; '#' starts a comment. Refuses a file that group or others may read or change.
void ReadPasswordFile(const std::string& path, TServerProgramOptions& options) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    throw std::runtime_error("Cannot open the password file " + path);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw std::runtime_error("The password file " + path + " is not a regular file");
  }
  if ((info.st_mode & 077) != 0) {
    ::close(fd);
    throw std::runtime_error("The password file " + path + " may be read by others: make it mode 0600");
  }
  std::string content;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    content.append(buffer, static_cast<size_t>(n));
    if (content.size() > 65536) {
      ::close(fd);
      throw std::runtime_error("The password file " + path + " is too large");
    }
  }
  ::close(fd);
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos)
      end = content.size();
    std::string line = Trim(content.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#')
      continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos)
      throw std::runtime_error("The password file " + path + " holds a line without '='");
    std::string key = Trim(line.substr(0, equals)), value = line.substr(equals + 1);
    if (key == "admin_user")
      options.AdminUser = Trim(value);
    else if (key == "admin_password")
      options.AdminPassword = TSecretText(value);
    else if (key == "encryption_password")
      options.Settings.EncryptionPassword = TSecretText(value);
    else
      throw std::runtime_error("The password file " + path + " holds an unknown key: " + key);
  }
}

} // namespace

std::string ServerUsage() {
  return "Usage: qorvan-server [options]\n"
         "  --name TEXT              server name (default QORVAN)\n"
         "  --description TEXT       server description\n"
         "  --main-address ADDR      address of the data listener (default 127.0.0.1; \"\" for all)\n"
         "  --main-port N            port of the data listener (default 12005)\n"
         "  --admin-address ADDR     address of the administration listener (default 127.0.0.1)\n"
         "  --admin-port N           port of the administration listener (default 12006; 0 disables)\n"
         "  --encrypted-only         refuse data connections that are not enciphered\n"
         "  --temp-dir DIR           folder for the sessions' temporary files\n"
         "  --password-file FILE     admin_user, admin_password and encryption_password as\n"
         "                           key=value lines; the file must be mode 0600\n"
         "  --log FILE               append the server log to FILE (default standard error)\n"
         "  --max-frame-size BYTES   largest request accepted (default 64 MiB)\n"
         "Environment: QORVAN_ADMIN_PASSWORD, QORVAN_ENCRYPTION_PASSWORD\n"
         "(used when the password file does not give them). SIGTERM stops the server cleanly.\n";
}

TServerProgramOptions ParseServerOptions(const std::vector<std::string>& arguments) {
  TServerProgramOptions options;
  options.Settings.Name = "QORVAN";
  options.Settings.MainAddress = "127.0.0.1";
  options.Settings.MainPort = 12005;
  options.Settings.AdminAddress = "127.0.0.1";
  options.Settings.AdminPort = 12006;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= arguments.size())
        throw std::runtime_error("Missing value for " + option);
      return arguments[++i];
    };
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
    else if (option == "--password-file")
      options.PasswordFile = value();
    else if (option == "--log")
      options.LogFile = value();
    else if (option == "--max-frame-size") {
      std::string text = value();
      char* end = nullptr;
      unsigned long long size = std::strtoull(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || size < 64 || size > (1ull << 31))
        throw std::runtime_error("Invalid value for --max-frame-size: " + text);
      options.MaxFrameSize = static_cast<size_t>(size);
    } else
      throw std::runtime_error("Unknown option: " + option);
  }
  if (options.ShowHelp)
    return options;
  if (!options.PasswordFile.empty())
    ReadPasswordFile(options.PasswordFile, options);
  auto fromEnvironment = [](TSecretText& secret, const char* name) {
    if (secret.IsEmpty())
      if (const char* text = std::getenv(name); text && *text)
        secret = TSecretText(text);
  };
  fromEnvironment(options.AdminPassword, "QORVAN_ADMIN_PASSWORD");
  fromEnvironment(options.Settings.EncryptionPassword, "QORVAN_ENCRYPTION_PASSWORD");
  if (options.AdminPassword.IsEmpty())
    throw std::runtime_error("No administrator password: give admin_password in the password file or "
                             "QORVAN_ADMIN_PASSWORD");
  if (options.AdminUser.empty())
    throw std::runtime_error("The administrator's user name is empty");
  return options;
}

} // namespace qorvan
