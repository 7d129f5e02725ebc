/*
 * Forks a child that runs the phases and sends one fixed-size block of plain bytes through a pipe,
 * which the parent turns into a TRunResult. RunChild fills the block phase by phase and sends it
 * after success and after an exception alike, so the parent gets the phases that finished together
 * with the error text. RunInChild reads until the block is whole or the pipe ends, then waits for
 * the child. A block that is cut short is dropped, and the exit status supplies the error instead.
 */
#include "bench/child_run.h"

#include "bench/allocation_count.h"
#include "engine/os/os_system.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <system_error>

namespace qorvan::bench {
namespace {

// What the child writes to the pipe: plain bytes, read back whole by the parent.
struct TWireResult {
  // Raised only after a phase returns: when the seek throws, this stays 1 and the parent fills in
  // Load alone.
  uint8_t Phases = 0; // how many phases ran
  double Seconds[kPhaseCount] = {};
  uint64_t Checksums[kPhaseCount] = {};
  int64_t RssBeforeLoad = 0, PeakAfterLoad = 0;
  double PhaseStart[kPhaseCount] = {}, PhaseEnd[kPhaseCount] = {};
  uint64_t Allocations[kPhaseCount] = {};
  char Error[512] = {};
};

// A "Name:   1234 kB" line of /proc/self/status in bytes, or 0.
int64_t StatusBytes(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(name);
  // The colon test keeps a name from matching a longer one that begins with it. stoll skips the
  // blanks and stops before "kB", so "VmRSS:  1234 kB" gives 1234 * 1024 = 1263616.
  while (std::getline(status, line))
    if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
      return std::stoll(line.substr(length + 1)) * 1024;
  return 0;
}

double Monotonic(std::chrono::steady_clock::time_point at) {
  return std::chrono::duration<double>(at.time_since_epoch()).count();
}

void WriteAll(int fd, const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t written = write(fd, p, size);
    if (written < 0 && errno == EINTR)
      continue;
    // Gives up without a report; the parent notices the short block by its size.
    if (written <= 0)
      return;
    p += written;
    size -= static_cast<size_t>(written);
  }
}

[[noreturn]] void RunChild(int fd, const std::function<TRunPhases()>& makePhases) {
  TWireResult wire;
  try {
    TRunPhases phases = makePhases();
    phases.Prepare();
    wire.RssBeforeLoad = StatusBytes("VmRSS");
    // The order must match the table of results in RunInChild, since only the index links a phase
    // to its figures.
    const std::function<uint64_t()>* steps[kPhaseCount] = {&phases.Load, &phases.Seek, &phases.Range,
                                                           &phases.Small};
    for (int i = 0; i < kPhaseCount; ++i) {
      const uint64_t allocationsBefore = AllocationCount();
      const auto start = std::chrono::steady_clock::now();
      wire.Checksums[i] = (*steps[i])();
      const auto end = std::chrono::steady_clock::now();
      wire.Allocations[i] = AllocationCount() - allocationsBefore;
      wire.Seconds[i] = std::chrono::duration<double>(end - start).count();
      wire.PhaseStart[i] = Monotonic(start);
      wire.PhaseEnd[i] = Monotonic(end);
      wire.Phases = static_cast<uint8_t>(i + 1);
      // The high-water mark never falls by itself, so it is read before the later phases can raise
      // it.
      if (i == 0)
        wire.PeakAfterLoad = StatusBytes("VmHWM");
    }
  } catch (const std::exception& error) {
    // The array starts zeroed and its last byte is left alone, so a long message is cut but still
    // ends in a zero.
    std::strncpy(wire.Error, error.what(), sizeof wire.Error - 1);
  } catch (...) {
    std::strncpy(wire.Error, "unknown failure", sizeof wire.Error - 1);
  }
  WriteAll(fd, &wire, sizeof wire);
  close(fd);
  // The engine removes its private temporary folder (made in this child) at a normal exit, which this
  // child skips: it goes here, when empty. A folder of another name is not the engine's own.
  std::string folder = GetTempDirectoryStr();
  // A trailing slash would leave an empty last name for the test below: "/tmp/qorvan-7/" must
  // first become "/tmp/qorvan-7".
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  if (folder.compare(folder.rfind('/') + 1, 7, "qorvan-") == 0)
    ::rmdir(folder.c_str());
  // Skip the parent's exit handlers and buffered output: the child shares them.
  _exit(0);
}

} // namespace

TRunResult RunInChild(const std::function<TRunPhases()>& makePhases) {
  int fds[2];
  if (pipe(fds) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot make a pipe");
  const pid_t child = fork();
  if (child < 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    close(fds[0]);
    close(fds[1]);
    throw std::system_error(error, std::generic_category(), "cannot start a child process");
  }
  if (child == 0) {
    close(fds[0]);
    RunChild(fds[1], makePhases);
  }
  // While the parent held this end open, read would never report the end of the pipe after a
  // child's early death.
  close(fds[1]);

  TWireResult wire;
  size_t received = 0;
  auto* bytes = reinterpret_cast<uint8_t*>(&wire);
  while (received < sizeof wire) {
    const ssize_t got = read(fds[0], bytes + received, sizeof wire - received);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    received += static_cast<size_t>(got);
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  TRunResult result;
  if (received != sizeof wire) {
    result.Error = WIFSIGNALED(status) ? "the child died of signal " + std::to_string(WTERMSIG(status))
                                       : "the child sent no result";
    return result;
  }
  std::optional<TPhaseResult>* phases[kPhaseCount] = {&result.Load, &result.Seek, &result.Range,
                                                      &result.Small};
  // Phases beyond the count keep an empty optional, so a missing result cannot be taken for one of
  // 0 seconds.
  for (int i = 0; i < wire.Phases && i < kPhaseCount; ++i)
    *phases[i] = TPhaseResult{wire.Seconds[i], wire.Checksums[i]};
  result.RssBeforeLoad = wire.RssBeforeLoad;
  result.PeakAfterLoad = wire.PeakAfterLoad;
  for (int i = 0; i < kPhaseCount; ++i) {
    result.PhaseStart[i] = wire.PhaseStart[i];
    result.PhaseEnd[i] = wire.PhaseEnd[i];
    result.Allocations[i] = wire.Allocations[i];
  }
  result.Pid = static_cast<int>(child);
  result.Error = wire.Error;
  return result;
}

} // namespace qorvan::bench
