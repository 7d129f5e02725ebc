#pragma once

// Facts about the process and the system it runs on. Any thread may call these.

#include <cstdint>
#include <string>

namespace qorvan {

// The process's current directory, without a trailing separator; empty when it cannot be had in 260
// characters (last OS error set).
std::string GetCurrentDirectoryStr();

// The folder for the process's temporary files, with a trailing '/': a private folder (mode 0700, made
// once per process with mkdtemp under $TMPDIR or /tmp) that is removed at exit when left empty (see
// RemoveWithPrivateFolder). Falls back to the shared folder itself only when the private one cannot be
// made.
std::string GetTempDirectoryStr();
// Names a file directly in that private folder to be removed at exit before the folder (the engine's
// own lock file and journal of a database folder opened there); any other path is ignored.
void RemoveWithPrivateFolder(const std::string& path);

// The host name, at most 15 characters.
std::string GetComputerNameStr();

uint32_t CurrentProcessID();
uint32_t CurrentThreadID();

// The kernel's major and minor version as a currency value (count of 1/10,000): the minor number reads
// as decimals of the major, so 6.1 is 61000 and 6.18 is 61800.
int64_t GetOSVersion();

// The platform ID of the system family the engine expects: always 2 here (never the old family 1,
// whose case mapping needs a workaround).
uint32_t GetOSPlatform();

// A new random GUID as 38 characters: braces around 8-4-4-4-12 upper-case hexadecimal digits.
std::string NewGUIDStr();

} // namespace qorvan
