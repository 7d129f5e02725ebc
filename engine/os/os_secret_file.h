#pragma once

// A file of secrets as the programs read them: `key=value` lines, '#' starting a comment, blank lines
// skipped, spaces around the key and the line trimmed (a value keeps its inner spaces). Only its owner
// may read it: a file that group or others may read or change is refused, as is one that is not a
// regular file, a link, or larger than 64 KiB.

#include <string>
#include <utility>
#include <vector>

namespace qorvan {

// The file's key and value pairs in file order; raises std::runtime_error naming the file and the
// reason (the system's for an open or read that fails).
std::vector<std::pair<std::string, std::string>> ReadSecretFile(const std::string& path);

} // namespace qorvan
