/*
 * Loads a small key and value file into memory and splits it into pairs. ReadSecretFile opens the
 * file, checks its type and mode on the open descriptor, reads the whole content, then walks it
 * line by line with TrimSecretLine. A failed step throws, so the caller gets the full list or
 * nothing.
 */
#include "engine/os/os_secret_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qorvan {

namespace {

std::string TrimSecretLine(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return {};
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Closes the descriptor on every way out.
struct TSecretFileDescriptor {
  int Fd;
  ~TSecretFileDescriptor() {
    if (Fd >= 0)
      ::close(Fd);
  }
};

} // namespace

std::vector<std::pair<std::string, std::string>> ReadSecretFile(const std::string& path) {
  // O_NOFOLLOW makes the open fail on a link, and the later checks use this descriptor, so they
  // describe the very file that is read.
  TSecretFileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (file.Fd < 0)
    throw std::runtime_error("Cannot open the password file " + path + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(file.Fd, &info) != 0 || !S_ISREG(info.st_mode))
    throw std::runtime_error("The password file " + path + " is not a regular file");
  // Group and other bits must all be clear: 0640 & 077 leaves 040 and is refused.
  if ((info.st_mode & 077) != 0)
    throw std::runtime_error("The password file " + path + " may be read by others: make it mode 0600");
  std::string content;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(file.Fd, buffer, sizeof buffer)) > 0) {
    content.append(buffer, static_cast<size_t>(n));
    if (content.size() > 65536)
      throw std::runtime_error("The password file " + path + " is too large");
  }
  if (n < 0)
    throw std::runtime_error("Cannot read the password file " + path + ": " + std::strerror(errno));
  std::vector<std::pair<std::string, std::string>> entries;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos)
      end = content.size();
    std::string line = TrimSecretLine(content.substr(start, end - start));
    // Without a final newline this goes past the size and ends the loop.
    start = end + 1;
    if (line.empty() || line[0] == '#')
      continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos)
      throw std::runtime_error("The password file " + path + " holds a line without '='");
    // The first '=' splits, so "key = a=b" gives "key" and " a=b".
    entries.emplace_back(TrimSecretLine(line.substr(0, equals)), line.substr(equals + 1));
  }
  std::fill(content.begin(), content.end(), '\0');
  return entries;
}

} // namespace qorvan
