/*
 * Checks how an errno becomes a system code and that code an engine error, through a last error
 * kept for each thread. Setting the errno records it with its code, and the conversion called
 * without an argument reads that record.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "engine/os/os_errors.h"

namespace qorvan {
namespace os_errors_test {

TEST(OSErrors, ErrnoMapsToSystemCodeAndEngineError) {
  struct Case {
    int err;
    int os_error;
    int engine_error;
  } cases[] = {
      {ENOENT, 2, 11010},   {ENOTDIR, 3, 11010},        {EMFILE, 4, 11012},   {ENFILE, 4, 11012},
      {EACCES, 5, 11013},   {EPERM, 5, 11013},          {EROFS, 5, 11013},    {EISDIR, 5, 11013},
      {EBADF, 6, 11014},    {ENOMEM, 8, 11016},         {ENODEV, 15, 11023},  {EXDEV, 17, 11025},
      {ETXTBSY, 32, 11013}, {EAGAIN, 33, 11047},        {EEXIST, 183, 11013}, {ENOSPC, 112, 11047},
      {EINVAL, 87, 11047},  {ENAMETOOLONG, 206, 11047}, {EIO, 1117, 11047},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetLastOSErrorFromErrno(c.err), c.os_error) << c.err;
    EXPECT_EQ(LastOSError(), c.os_error) << c.err;
    // EACCES, EPERM, EROFS and EISDIR all become 5, so the errno has to be kept beside the code.
    EXPECT_EQ(LastOSErrno(), c.err);
    EXPECT_EQ(OSErrorToEngineError(), c.engine_error) << c.err;
  }
}

TEST(OSErrors, SystemCodesWithoutAnErrnoMapToo) {
  struct Case {
    int os_error;
    int engine_error;
  } cases[] = {{14, 11016}, {65, 11013}, {32, 11013}, {0, 11047}, {999, 11047}};
  for (const Case& c : cases)
    EXPECT_EQ(OSErrorToEngineError(c.os_error), c.engine_error) << c.os_error;
}

TEST(OSErrors, LastErrorBelongsToTheCallingThread) {
  SetLastOSError(5, EACCES);
  // Starting at -1 shows that the 0 was read by the new thread.
  int seen_elsewhere = -1;
  std::thread([&] { seen_elsewhere = LastOSError(); }).join();
  EXPECT_EQ(seen_elsewhere, 0);
  EXPECT_EQ(LastOSError(), 5);
}

} // namespace os_errors_test
} // namespace qorvan
