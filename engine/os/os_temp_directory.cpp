// The process's private folder for temporary files. Made on first use so that processes that never
// need one leave nothing behind; only the folder itself is removed at exit, and only when empty, since
// its files belong to their owners.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"
#include "engine/os/os_system.h"

namespace qorvan {

namespace {

std::string private_folder;

void RemovePrivateFolderIfEmpty() {
  if (!private_folder.empty())
    ::rmdir(private_folder.c_str());
}

std::string SharedTempFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string base = tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
  while (base.size() > 1 && base.back() == '/')
    base.pop_back();
  struct stat st;
  if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    base = "/tmp";
  return base;
}

std::string MakeTempFolder() {
  std::string base = SharedTempFolder();
  std::string pattern = (base == "/" ? "" : base) + "/qorvan-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (pattern.size() < kMaxOSFileName && ::mkdtemp(name.data())) {
    private_folder = name.data();
    std::atexit(RemovePrivateFolderIfEmpty);
    return private_folder + "/";
  }
  SetLastOSErrorFromErrno(errno);
  return base == "/" ? base : base + "/";
}

} // namespace

std::string GetTempDirectoryStr() {
  static const std::string folder = MakeTempFolder();
  return folder;
}

} // namespace qorvan
