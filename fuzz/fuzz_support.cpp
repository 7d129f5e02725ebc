/*
 * Makes a temporary folder for a fuzz run, reads and writes whole files in it, and mixes an input
 * into healthy bytes.
 */
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace qorvan::fuzz {

TFuzzFolder::TFuzzFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qorvan-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern itself, so afterwards pattern holds the real folder
  // path.
  if (mkdtemp(pattern.data()) == nullptr)
    std::abort();
  FPath = pattern + "/";
}

TFuzzFolder::~TFuzzFolder() {
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

TBytes LayOver(const TBytes& healthy, const uint8_t* data, size_t size) {
  TBytes bytes = healthy;
  for (size_t i = 0; i < size; ++i) {
    // Hex 10 20 with input 01 00 FF gives 11 20 FF.
    if (i < bytes.size())
      bytes[i] ^= data[i];
    else
      bytes.push_back(data[i]);
  }
  return bytes;
}

TBytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const std::string& path, const TBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    std::abort();
}

} // namespace qorvan::fuzz
