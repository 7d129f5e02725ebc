#pragma once

#include <filesystem>
#include <string>

namespace qorvan::test {

// A fresh folder under the system's temporary directory, removed with everything in it when the
// object goes out of scope. Each test makes its own so suites can run in parallel. `under` puts it
// elsewhere (another file system).
class TempDir {
public:
  explicit TempDir(const std::filesystem::path& under = std::filesystem::temp_directory_path());
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

} // namespace qorvan::test
