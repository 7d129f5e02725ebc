// The process's private folder for temporary files. Made on first use so that processes that never
// need one leave nothing behind. At exit the engine's own bookkeeping files in it (a database folder's
// lock file and journal: nobody opens this folder after the process) are removed, then the folder
// itself when that leaves it empty; other files belong to their owners and keep it.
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

std::mutex private_folder_mutex;
std::string private_folder; // with a trailing '/'; empty until made
std::vector<std::string> removed_at_exit;

void RemovePrivateFolderAtExit() {
  std::lock_guard<std::mutex> guard(private_folder_mutex);
  if (private_folder.empty())
    return;
  for (const std::string& path : removed_at_exit)
    ::unlink(path.c_str());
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
    std::lock_guard<std::mutex> guard(private_folder_mutex);
    private_folder = std::string(name.data()) + "/";
    std::atexit(RemovePrivateFolderAtExit);
    return private_folder;
  }
  SetLastOSErrorFromErrno(errno);
  return base == "/" ? base : base + "/";
}

} // namespace

std::string GetTempDirectoryStr() {
  static const std::string folder = MakeTempFolder();
  return folder;
}

void RemoveWithPrivateFolder(const std::string& path) {
  std::lock_guard<std::mutex> guard(private_folder_mutex);
  if (private_folder.empty() || path.size() <= private_folder.size() ||
      path.compare(0, private_folder.size(), private_folder) != 0 ||
      path.find('/', private_folder.size()) != std::string::npos)
    return;
  for (const std::string& kept : removed_at_exit)
    if (kept == path)
      return;
  removed_at_exit.push_back(path);
}

} // namespace qorvan
