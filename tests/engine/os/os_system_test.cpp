/*
 * Checks the free functions of the OS layer that describe the running process and its machine,
 * mostly by comparing them with what POSIX calls or the standard library report for the same
 * process. The tests share no state and can run in any order. Only the temporary directory test
 * creates a file, a probe that it deletes again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "engine/os/os_file.h"
#include "engine/os/os_system.h"

namespace qorvan {
namespace os_system_test {

TEST(OSSystem, GuidsAreBracedUpperCaseRandomAndDistinct) {
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string guid = NewGUIDStr();
    // 32 hex digits, four hyphens and two braces make 38 characters.
    ASSERT_EQ(guid.size(), 38u);
    ASSERT_TRUE(std::regex_match(guid, form)) << guid;
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(OSSystem, TempDirectoryIsPrivateStableAndUsable) {
  std::string folder = GetTempDirectoryStr();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_LE(folder.size(), kMaxOSFileName);
  EXPECT_EQ(GetTempDirectoryStr(), folder);
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask drops the file type bits, leaving full access for the owner and none for group or
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string name = folder + "probe.tmp";
  OSFile file(CreateOSFile(name, {.Temporary = true}));
  EXPECT_TRUE(file.IsOpen());
  file.Reset();
  EXPECT_TRUE(DeleteOSFile(name));
}

TEST(OSSystem, ProcessFacts) {
  EXPECT_EQ(GetCurrentDirectoryStr(), std::filesystem::current_path().string());
  std::string computer = GetComputerNameStr();
  EXPECT_FALSE(computer.empty());
  EXPECT_LE(computer.size(), 15u);
  EXPECT_EQ(CurrentProcessID(), static_cast<uint32_t>(::getpid()));
  uint32_t other = 0;
  // Joining at once completes the write to other before it is read below.
  std::thread([&] { other = CurrentThreadID(); }).join();
  EXPECT_NE(other, CurrentThreadID());
  EXPECT_NE(other, 0u);
  EXPECT_EQ(GetOSPlatform(), 2u);
}

TEST(OSSystem, VersionReadsTheMinorNumberAsDecimals) {
  struct utsname name;
  ASSERT_EQ(::uname(&name), 0);
  unsigned major = 0, minor = 0;
  ASSERT_EQ(std::sscanf(name.release, "%u.%u", &major, &minor), 2);
  char expected[32];
  std::snprintf(expected, sizeof expected, "%u.%u", major, minor);
  int64_t version = GetOSVersion();
  std::string shown = std::to_string(version / 10000) + "." + std::to_string(version % 10000);
  // Release 5.15 gives 51500, which is shown as 5.1500 and trimmed to 5.15; the second condition
  // keeps one digit after the dot, so 6.0 stays 6.0.
  while (shown.back() == '0' && shown[shown.size() - 2] != '.')
    shown.pop_back();
  EXPECT_EQ(shown, expected);
}

} // namespace os_system_test
} // namespace qorvan
