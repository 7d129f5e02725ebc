#pragma once

// Putting a whole new file in place of another in one step, and keeping a file to its owner. Part of
// the OS layer's file routines (see os_file.h); same error reporting.

#include <string>

namespace qorvan {

// Renames `old_name` over `new_name` in one step: a reader finds either the old file or the new one
// under `new_name`, never neither, also after a crash. Refused while `old_name` is open anywhere (32);
// an open handle on the replaced file keeps reading the old one. The folder is synced afterwards. A
// rename fault of the injector on `old_name` fails it.
bool ReplaceOSFile(const std::string& old_name, const std::string& new_name);

// Makes the file of an open handle readable and writable by its owner only (0600).
bool MakeOSFilePrivate(int handle);

} // namespace qorvan
