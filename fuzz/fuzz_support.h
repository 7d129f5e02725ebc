#pragma once

// Shared pieces of the fuzz targets: a private folder for the files a run writes, and the way an input
// becomes a file. Each target starts from a healthy file made by the engine's own code and lays the input
// over it: byte i of the input is XORed onto byte i of the file and input bytes beyond the file's end are
// appended. An empty input is the healthy file; any file at least as long as the healthy one is reachable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorvan::fuzz {

using TBytes = std::vector<uint8_t>;

// A folder made with mkdtemp, removed with its contents when the process ends.
class TFuzzFolder {
public:
  TFuzzFolder();
  ~TFuzzFolder();
  TFuzzFolder(const TFuzzFolder&) = delete;
  TFuzzFolder& operator=(const TFuzzFolder&) = delete;

  const std::string& Path() const { return FPath; } // ends in '/'
  std::string File(const std::string& name) const { return FPath + name; }

private:
  std::string FPath;
};

// The healthy file with the input laid over it as described above.
TBytes LayOver(const TBytes& healthy, const uint8_t* data, size_t size);

TBytes ReadWholeFile(const std::string& path);
// Replaces the file's contents; aborts when the file cannot be written (a broken fuzz set-up).
void WriteWholeFile(const std::string& path, const TBytes& bytes);

} // namespace qorvan::fuzz
