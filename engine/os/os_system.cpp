/*
 * Asks the kernel for facts about the process and the machine, and builds random GUIDs. The
 * functions are independent of each other and share no changing state of their own. A failed query
 * gives an empty string or 0.
 */
#include "engine/os/os_system.h"

#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"

namespace qorvan {

std::string GetCurrentDirectoryStr() {
  char buffer[kMaxOSFileName + 1];
  if (!::getcwd(buffer, sizeof buffer)) {
    SetLastOSErrorFromErrno(errno);
    return "";
  }
  return buffer;
}

std::string GetComputerNameStr() {
  // One byte is held back and the buffer starts zeroed, so a cut-off name still ends in a null.
  char buffer[256] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0)
    return "";
  return std::string(buffer).substr(0, 15);
}

uint32_t CurrentProcessID() {
  return static_cast<uint32_t>(::getpid());
}
uint32_t CurrentThreadID() {
  return static_cast<uint32_t>(::gettid());
}

int64_t GetOSVersion() {
  struct utsname name;
  unsigned major = 0, minor = 0;
  // One number is enough: a release starting "6-" gives 60000, as minor stays 0.
  if (::uname(&name) != 0 || std::sscanf(name.release, "%u.%u", &major, &minor) < 1)
    return 0;
  // The minor number's digits become the first four decimals: 1 -> .1000, 18 -> .1800.
  std::string digits = (std::to_string(minor) + "0000").substr(0, 4);
  return static_cast<int64_t>(major) * 10000 + std::stoi(digits);
}

uint32_t GetOSPlatform() {
  return 2;
}

std::string NewGUIDStr() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    // The kernel may deliver fewer bytes than asked, so the loop continues from got.
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (errno != EINTR) {
      std::random_device device; // only when the kernel call is unavailable
      for (; got < sizeof bytes; ++got)
        bytes[got] = static_cast<unsigned char>(device());
    }
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4: random
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // the standard variant
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "{";
  for (int i = 0; i < 16; ++i) {
    // Four bytes make the first eight digits; groups of two, two, two and six bytes follow.
    if (i == 4 || i == 6 || i == 8 || i == 10)
      text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text + "}";
}

} // namespace qorvan
