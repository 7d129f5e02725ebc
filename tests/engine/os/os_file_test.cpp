/*
 * Runs the file routines on real files and checks both the returned value and the bytes that land
 * on disk. Transfers come first: at the handle's own position, at a given offset, in pieces and in
 * long writes, some cut short by an injected fault. Creation, the read-only attribute and renaming
 * follow. A failing call returns -1 or false and leaves its reason in the last OS error, so the
 * tests read that before making another file call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/os/os_errors.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "tests/engine/os/os_test_files.h"
#include "tests/support/temp_dir.h"

namespace qorvan {
namespace os_file_test {

using test::Contents;
using test::Put;
using test::TempDir;

TEST(OSFileTransfers, WriteSeekReadTruncate) {
  TempDir dir;
  std::string path = dir.File("t.dat");
  OSFile file(CreateOSFile(path));
  ASSERT_TRUE(file.IsOpen());
  EXPECT_GT(file.Get(), 2);
  EXPECT_EQ(WriteOSFile(file.Get(), "0123456789", 10), 10);
  EXPECT_EQ(WriteOSFile(file.Get(), "", 0), 0);

  // The rows share one position and must run in this order: it starts at 10 after the write, 0+3
  // gives 3, 3+2 gives 5, and 10-4 gives 6. Position 20, past the end, is allowed; from there -30
  // would be negative and fails. Origin 3 does not exist.
  struct Seek {
    int origin;
    int64_t offset;
    int64_t position;
  } seeks[] = {{0, 3, 3}, {1, 2, 5}, {2, -4, 6}, {2, 0, 10}, {0, 20, 20}, {1, -30, -1}, {3, 0, -1}};
  for (const Seek& s : seeks)
    EXPECT_EQ(SeekOSFile(file.Get(), s.origin, s.offset), s.position) << s.origin << " " << s.offset;
  EXPECT_EQ(LastOSError(), os_error::kInvalidParameter);

  char buffer[16] = {};
  ASSERT_EQ(SeekOSFile(file.Get(), 2, -3), 7);
  EXPECT_EQ(ReadOSFile(file.Get(), buffer, 16), 3) << "a read at the end returns what is there";
  EXPECT_EQ(std::string(buffer, 3), "789");
  // The last read stopped at the end, so this one returns 0, which is not an error.
  EXPECT_EQ(ReadOSFile(file.Get(), buffer, 16), 0);

  ASSERT_EQ(SeekOSFile(file.Get(), 0, 4), 4);
  // The cut is made at the handle's current position, so the seek to 4 decides what stays.
  EXPECT_TRUE(TruncateOSFile(file.Get()));
  EXPECT_TRUE(FlushOSFile(file.Get()));
  EXPECT_EQ(Contents(path), "0123");
  ASSERT_EQ(SeekOSFile(file.Get(), 0, 8), 8);
  EXPECT_EQ(WriteOSFile(file.Get(), "x", 1), 1);
  // The seek alone did not lengthen the file; the write did, and bytes 4 to 7 read as zeros. The
  // explicit length keeps the literal from ending at its first zero byte.
  EXPECT_EQ(Contents(path), std::string("0123\0\0\0\0x", 9));
}

TEST(OSFileTransfers, PositionedTransfersLeaveThePositionAlone) {
  TempDir dir;
  std::string path = dir.File("t.dat");
  OSFile file(CreateOSFile(path));
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(WriteOSFile(file.Get(), "0123456789", 10), 10);
  ASSERT_EQ(SeekOSFile(file.Get(), 0, 2), 2);
  EXPECT_EQ(WriteOSFileAt(file.Get(), "ab", 2, 6), 2);
  EXPECT_EQ(WriteOSFileAt(file.Get(), "z", 1, 12), 1) << "past the end leaves a hole";
  char buffer[16] = {};
  // The file is 13 bytes long after the write at 12, so 13 - 5 = 8 bytes are left to read.
  EXPECT_EQ(ReadOSFileAt(file.Get(), buffer, 16, 5), 8) << "a read at the end returns what is there";
  EXPECT_EQ(std::string(buffer, 8), std::string("5ab89\0\0z", 8));
  EXPECT_EQ(ReadOSFileAt(file.Get(), buffer, 4, 40), 0);
  // Moving by 0 from the current position just reports it.
  EXPECT_EQ(SeekOSFile(file.Get(), 1, 0), 2) << "the position did not move";
  EXPECT_EQ(ReadOSFile(file.Get(), buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "23");

  EXPECT_EQ(ReadOSFileAt(file.Get(), buffer, 1, -1), -1);
  EXPECT_EQ(LastOSError(), os_error::kInvalidParameter);
  EXPECT_EQ(WriteOSFileAt(file.Get(), "q", 1, -8), -1);
  EXPECT_EQ(LastOSError(), os_error::kInvalidParameter);
  // The refused negative offsets wrote nothing.
  EXPECT_EQ(Contents(path), std::string("012345ab89\0\0z", 13));
}

// Pieces go out one after another at the offset, however many there are (more than one system call
// takes); a write cut short fails with what got there; a read-only handle writes nothing.
TEST(OSFileTransfers, PiecesAreWrittenInARow) {
  TempDir dir;
  std::string path = dir.File("t.dat");
  OSFile file(CreateOSFile(path));
  ASSERT_TRUE(file.IsOpen());
  ASSERT_EQ(WriteOSFile(file.Get(), "0123456789", 10), 10);
  const std::string many(3000, 'm');
  std::vector<OSWritePiece> pieces{{"ab", 2}, {"", 0}, {"cde", 3}};
  // The loop variable must be a reference: each piece keeps a pointer into the string, which
  // outlives the list.
  for (const char& c : many)
    pieces.push_back(OSWritePiece{&c, 1});
  // 2 + 0 + 3 + 3000 bytes; the empty piece adds nothing and does not end the row.
  EXPECT_EQ(WriteOSFilePiecesAt(file.Get(), pieces.data(), static_cast<int>(pieces.size()), 4), 3005);
  EXPECT_EQ(Contents(path), "0123abcde" + many);

  {
    OSFault fault;
    fault.effect = OSFaultEffect::kShort;
    // Four bytes end exactly between the second and third piece, so XYZW lands and VU does not;
    // the ab after it is from the earlier write.
    fault.short_count = 4;
    ScopedOSFault armed(fault);
    const OSWritePiece cut[] = {{"XY", 2}, {"ZW", 2}, {"VU", 2}};
    EXPECT_EQ(WriteOSFilePiecesAt(file.Get(), cut, 3, 0), -1);
    EXPECT_EQ(LastOSError(), os_error::kDiskFull);
  }
  EXPECT_EQ(Contents(path).substr(0, 6), "XYZWab");
  const OSWritePiece one[] = {{"q", 1}};
  EXPECT_EQ(WriteOSFilePiecesAt(file.Get(), one, 1, -1), -1);
  EXPECT_EQ(LastOSError(), os_error::kInvalidParameter);
  file.Reset();

  int handle = OpenOSFile(path, {.ReadOnly = true});
  ASSERT_GE(handle, 0);
  EXPECT_EQ(WriteOSFilePiecesAt(handle, one, 1, 0), -1);
  EXPECT_EQ(LastOSError(), os_error::kAccessDenied);
  EXPECT_TRUE(CloseOSFile(handle));
  EXPECT_EQ(Contents(path).substr(0, 6), "XYZWab");
}

// A write bounded per system call goes out in several; pieces cut between two calls land whole, and a
// write cut short keeps exactly the bytes before the cut, however many calls it took.
TEST(OSFileTransfers, LongWritesLandWholeOrCutWhereTheyStopped) {
  TempDir dir;
  std::string path = dir.File("t.dat");
  OSFile file(CreateOSFile(path));
  ASSERT_TRUE(file.IsOpen());
  ASSERT_EQ(WriteOSFile(file.Get(), "XY", 2), 2);
  // The letters repeat every 23 bytes, which does not divide the piece lengths, so a piece that is
  // misplaced or written twice shows up in the comparison.
  std::string pattern(70000, '\0');
  for (size_t i = 0; i < pattern.size(); ++i)
    pattern[i] = static_cast<char>('a' + i % 23);
  const OSWritePiece long_pieces[] = {
      {pattern.data(), 10000}, {pattern.data() + 10000, 30000}, {pattern.data() + 40000, 30000}};
  EXPECT_EQ(WriteOSFilePiecesAt(file.Get(), long_pieces, 3, 2, kInPlaceFileWriteBytes), 70000);
  EXPECT_EQ(Contents(path), "XY" + pattern);
  // The write of the pieces went to an offset and left the position at 2, so it has to be moved to
  // the end, 2 + 70000, before appending.
  ASSERT_EQ(SeekOSFile(file.Get(), 0, 70002), 70002);
  EXPECT_EQ(WriteOSFile(file.Get(), pattern.data(), 50000, kInPlaceFileWriteBytes), 50000);
  EXPECT_EQ(Contents(path), "XY" + pattern + pattern.substr(0, 50000));
  {
    OSFault fault;
    fault.effect = OSFaultEffect::kShort;
    fault.short_count = 33000;
    ScopedOSFault armed(fault);
    const std::string other(60000, '#');
    EXPECT_EQ(WriteOSFileAt(file.Get(), other.data(), 60000, 0, kInPlaceFileWriteBytes), -1);
  }
  // The first 33000 bytes are new; from there on the old contents stand, and the file keeps its
  // length.
  EXPECT_EQ(Contents(path),
            std::string(33000, '#') + ("XY" + pattern).substr(33000) + pattern.substr(0, 50000));
}

TEST(OSFileTransfers, ClosedHandlesAndReadOnlyHandlesRefuseWork) {
  TempDir dir;
  std::string path = dir.File("t.dat");
  Put(path, "abc");
  // A bare handle, since the test closes it itself and then goes on using the dead number.
  int handle = OpenOSFile(path, {.ReadOnly = true});
  ASSERT_GE(handle, 0);
  EXPECT_EQ(WriteOSFile(handle, "z", 1), -1);
  EXPECT_EQ(LastOSError(), os_error::kAccessDenied);
  EXPECT_FALSE(TruncateOSFile(handle));
  char c;
  EXPECT_EQ(ReadOSFile(handle, &c, 1), 1);
  EXPECT_EQ(WriteOSFileAt(handle, "z", 1, 0), -1);
  EXPECT_EQ(LastOSError(), os_error::kAccessDenied);
  EXPECT_TRUE(CloseOSFile(handle));
  // Nothing may open a file between the two closes: the system could hand out the same number
  // again, and the second close would succeed.
  EXPECT_FALSE(CloseOSFile(handle));
  EXPECT_EQ(LastOSError(), os_error::kInvalidHandle);
  EXPECT_EQ(OSErrorToEngineError(), 11014);
  EXPECT_EQ(WriteOSFile(handle, "z", 1), -1);
  EXPECT_EQ(Contents(path), "abc");
}

TEST(OSFileCreate, TruncatesAnExistingFileAndTemporaryRefusesOne) {
  TempDir dir;
  std::string path = dir.File("t.dat");
  Put(path, "old contents");
  {
    OSFile file(CreateOSFile(path));
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(Contents(path), "");
  }
  // The file exists, though empty by now, and a temporary file must be new.
  EXPECT_EQ(CreateOSFile(path, {.Temporary = true}), -1);
  EXPECT_EQ(LastOSError(), os_error::kAlreadyExists);
  OSFile fresh(CreateOSFile(dir.File("new.tmp"), {.Temporary = true}));
  EXPECT_TRUE(fresh.IsOpen());
  struct stat st;
  ASSERT_EQ(::stat(dir.File("new.tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u) << "no access for others";
}

TEST(OSFileCreate, MissingFolderAndOverlongNamesFail) {
  TempDir dir;
  struct Case {
    std::string name;
    int os_error;
    int engine_error;
  } cases[] = {
      {dir.File("none/t.dat"), os_error::kPathNotFound, 11010},
      {dir.File(std::string(300, 'a')), os_error::kFilenameTooLong, 11047},
      {dir.Path().string(), os_error::kAccessDenied, 11013},
  };
  // A missing folder has its own OS error, yet maps to the same engine error, 11010, as a missing
  // file does.
  for (const Case& c : cases) {
    EXPECT_EQ(CreateOSFile(c.name), -1) << c.name;
    EXPECT_EQ(LastOSError(), c.os_error) << c.name;
    EXPECT_EQ(OSErrorToEngineError(), c.engine_error) << c.name;
  }
}

// The read-only attribute is a missing write bit; it holds even for a user who could write anyway.
TEST(OSFileAttributes, ReadOnlyFilesOpenOnlyForReading) {
  TempDir dir;
  std::string path = dir.File("ro.dat");
  Put(path, "abc");
  EXPECT_EQ(FileReadOnlyState(path), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(FileReadOnlyState(path), 1);
  EXPECT_EQ(OpenOSFile(path), -1);
  EXPECT_EQ(LastOSError(), os_error::kAccessDenied);
  // Creating must refuse before it truncates, or the contents checked at the end would be lost.
  EXPECT_EQ(CreateOSFile(path), -1);
  // Unix itself goes by the folder's permissions when deleting, so this refusal has to come from
  // the file's own missing write bit.
  EXPECT_FALSE(DeleteOSFile(path));
  EXPECT_EQ(LastOSError(), os_error::kAccessDenied);
  OSFile reader(OpenOSFile(path, {.ReadOnly = true}));
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_EQ(Contents(path), "abc");
}

TEST(OSFileAttributes, MissingFileHasNoStateAndMapsToNotFound) {
  TempDir dir;
  // Cleared so that the error seen below is surely this call's.
  SetLastOSError(0);
  EXPECT_EQ(FileReadOnlyState(dir.File("missing.dat")), -1);
  EXPECT_EQ(LastOSError(), os_error::kFileNotFound);
  EXPECT_EQ(OSErrorToEngineError(), 11010);
  EXPECT_EQ(OpenOSFile(dir.File("missing.dat"), {.ReadOnly = true}), -1);
  EXPECT_EQ(LastOSError(), os_error::kFileNotFound);
  EXPECT_FALSE(DeleteOSFile(dir.File("missing.dat")));
  EXPECT_EQ(LastOSError(), os_error::kFileNotFound);
}

TEST(OSFileRename, RefusesAnExistingTargetInAnySpelling) {
  TempDir dir;
  Put(dir.File("a.dat"), "a");
  Put(dir.File("B.dat"), "b");
  // No file is spelled b.DAT, so a plain system rename would succeed and leave two spellings of
  // one name.
  EXPECT_FALSE(RenameOSFile(dir.File("a.dat"), dir.File("b.DAT")));
  EXPECT_EQ(LastOSError(), os_error::kAlreadyExists);
  EXPECT_EQ(Contents(dir.File("B.dat")), "b");
  // The target matches only the source itself, a.dat, which must not count as an existing file in
  // the way.
  EXPECT_TRUE(RenameOSFile(dir.File("A.DAT"), dir.File("A.dat"))) << "a change of case only";
  EXPECT_EQ(Contents(dir.File("A.dat")), "a");
  EXPECT_FALSE(RenameOSFile(dir.File("gone.dat"), dir.File("c.dat")));
  EXPECT_EQ(LastOSError(), os_error::kFileNotFound);
}

} // namespace os_file_test
} // namespace qorvan
