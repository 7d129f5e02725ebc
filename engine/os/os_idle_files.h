#pragma once

// Descriptors of shared table files kept open, with their views, between one last close of a file and
// the next open of the same name in the process: the statements of a session open and close the same
// tables again and again, and each open otherwise costs a folder look-up, an open, the share-mode lock
// and two new mappings, and each close as many unmappings.
//
// A kept descriptor gives its share-mode lock back when it is kept: to every other handle, session and
// process the file is closed, so deleting, renaming, replacing or opening it exclusively goes ahead as
// usual. Taking it back takes the share-mode lock again (refused as any open would be) and only then
// checks that the name still names the descriptor's file, which from then on nobody can delete or
// rename; a file deleted, renamed or replaced meanwhile is opened anew, a file cut shorter gets new
// views. A descriptor that still holds byte-range locks is never kept. At most kMostIdleOSFiles are
// kept; the oldest goes first.
//
// Threads: every routine holds the list's lock.

#include "engine/os/os_file.h"
#include "engine/os/os_file_view.h"
#include "engine/os/os_head_view.h"

#include <string>

namespace qorvan {

inline constexpr size_t kMostIdleOSFiles = 64;

// An open descriptor and the views made of its file.
struct TIdleOSFile {
  int Handle = kInvalidOSHandle;
  TOSHeadView HeadView;
  bool HeadViewTried = false;
  TOSFileView FileView;
};

enum class TIdleTake {
  kNone,   // nothing kept for that name and way of opening: open the file
  kTaken,  // `file` holds the descriptor, its share-mode lock taken again
  kFailed, // the open failed as an open would (the last error says why); nothing was opened
};

// Keeps `file` (opened by `name` with `options`, shared and not temporary) open; its share-mode lock
// goes at once. A descriptor this cannot keep is closed (CloseOSFile). `file` is left empty.
void KeepIdleOSFile(const std::string& name, const TOSFileOpenOptions& options, TIdleOSFile& file);
// The kept descriptor of `name` opened with `options`, taken out of the list (see above).
TIdleTake TakeIdleOSFile(const std::string& name, const TOSFileOpenOptions& options, TIdleOSFile& file);
// Closes the kept descriptors of `name`, of every file in `folder` (a path ending in a separator), or
// all of them.
void CloseIdleOSFile(const std::string& name);
void CloseIdleOSFilesIn(const std::string& folder);
void CloseIdleOSFiles();
// How many descriptors are kept now.
size_t IdleOSFileCount();

} // namespace qorvan
