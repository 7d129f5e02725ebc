#pragma once

// What a command prints, for tests that read their output files with the system's tools (pdftotext,
// pdfinfo, unzip). The test fails when the command cannot run or exits with another status than 0.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace qorvan::test {

inline std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  std::array<char, 4096> buffer{};
  size_t count = 0;
  while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), count);
  EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
  return output;
}

} // namespace qorvan::test
