#pragma once

// Reading and writing whole files behind the OS layer's back, for the OS layer's tests.

#include <fstream>
#include <iterator>
#include <string>

namespace qorvan::test {

inline std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace qorvan::test
