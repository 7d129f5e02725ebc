/*
 * Checks a session's own state: settings, held passwords, open directories and the callbacks to
 * the host. Directories are shared inside one session by folder, or also by name on request, and
 * are counted, so an open needs its matching close. Two sessions on one folder get separate
 * directories that meet in the folder's locks. A remote session refuses requests when no
 * connection can be made, and must not let a password slip into the error.
 */
#include "engine/core/data_session.h"

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_system.h"
#include "tests/engine/core/lock_file_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qorvan {
namespace data_session_test {

using test::TempDir;

TEST(DataSession, SettingsStartAtTheirDefaults) {
  TDataSession session;
  EXPECT_EQ(session.Progress(), 20);
  EXPECT_EQ(session.LockRetries(), 15);
  EXPECT_EQ(session.LockWait(), 100);
  EXPECT_EQ(session.LockProtocol(), 0);
  EXPECT_FALSE(session.ForceBufferFlush());
  EXPECT_FALSE(session.StrictChangeDetection());
  EXPECT_FALSE(session.IsRemote());
  EXPECT_EQ(session.TimeOut, 300);
  EXPECT_EQ(session.Address, "127.0.0.1");
  EXPECT_EQ(session.Port, 12005);
  EXPECT_EQ(session.EncryptPassword(), DataEngine().BuiltInPassword);
  EXPECT_EQ(session.PrivateDirectory(), GetTempDirectoryStr());
  EXPECT_FALSE(session.HasOpenDirectories());

  // The percentage is 100 divided by the setting and cut to a whole number: 20 gives 5, 3 gives
  // 33, 200 gives 0. A setting of 0 gives 100 and must not lead to a division by zero.
  struct Case {
    uint16_t progress, percent;
  } cases[] = {{20, 5}, {0, 100}, {3, 33}, {1, 100}, {200, 0}};
  for (const Case& c : cases) {
    session.SetProgress(c.progress);
    EXPECT_EQ(session.ProgressPercent(), c.percent) << c.progress;
  }
}

TEST(DataSession, PrivateDirectoryIsTrimmedAndFallsBackToTheCurrentDirectory) {
  TDataSession session;
  // Outer blanks go and a closing slash is added where it is missing, so file names can be
  // appended directly. A path that already ends in a slash does not get a second one.
  session.SetPrivateDirectory("  /var/tmp/quendor  ");
  EXPECT_EQ(session.PrivateDirectory(), "/var/tmp/quendor/");
  session.SetPrivateDirectory("/var/tmp/");
  EXPECT_EQ(session.PrivateDirectory(), "/var/tmp/");
  session.SetPrivateDirectory("");
  EXPECT_EQ(session.PrivateDirectory(), std::filesystem::current_path().string() + "/");
}

TEST(DataSession, PasswordsAreHeldOnceAndReused) {
  TDataSession session;
  // An empty password is ignored and a repeated one is not added again, which leaves two: Segredo
  // and segredo.
  session.AddPassword("");
  session.AddPassword("Segredo");
  session.AddPassword("Segredo");
  session.AddPassword("segredo"); // case counts
  EXPECT_EQ(session.PasswordCount(), 2);
  TDataPassword* first = session.GetDataPassword("Segredo");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Digest().Bytes, MD5String("Segredo").Bytes);

  // A deleted password no longer counts as held, but its object is kept. Adding the same text
  // again revives that object, so pointers to it stay good.
  session.DeletePassword("Segredo");
  session.DeletePassword("nunca"); // not held: nothing
  EXPECT_FALSE(session.CheckForPassword("Segredo"));
  EXPECT_TRUE(session.CheckForPassword("segredo"));
  session.AddPassword("Segredo");
  EXPECT_EQ(session.GetDataPassword("Segredo"), first); // the deleted object comes back

  session.DeleteAllPasswords();
  EXPECT_EQ(session.PasswordCount(), 0);
  EXPECT_EQ(session.GetDataPassword("segredo"), nullptr);
}

TEST(DataSession, PasswordIsFoundByTheDigestATableStores) {
  TDataSession session;
  session.AddPassword("alfa");
  session.AddPassword("beta");
  // A table header keeps its password's digest encrypted with that password's key.
  TDataPassword beta;
  beta.Initialize("beta");
  TMD5Digest stored = beta.Digest();
  // Encrypts the copy in place with the key made from the password itself. The check below makes
  // sure the bytes really changed, since otherwise the plain digest further down would match too.
  DataEngine().Hooks().Encrypt(*beta.Data(), stored.Bytes.data(), stored.Bytes.size());
  ASSERT_NE(stored.Bytes, beta.Digest().Bytes);

  EXPECT_EQ(session.FindPasswordByDigest(stored), session.GetDataPassword("beta"));
  EXPECT_EQ(session.FindPasswordByDigest(beta.Digest()), nullptr); // a plain digest is not a match
  session.DeletePassword("beta");
  // The object of a deleted password may still exist, but the search must pass over it.
  EXPECT_EQ(session.FindPasswordByDigest(stored), nullptr);

  TDataPassword copy;
  copy.Copy(beta);
  EXPECT_TRUE(copy.CompareDigest(stored));
  // The copy points to the same key data as the original instead of holding a second set.
  EXPECT_EQ(copy.Data(), beta.Data());
}

TEST(DataSession, RemoteSessionIsRefusedWithoutShowingPasswords) {
  TDataSession session;
  session.Host = "servidor";
  session.SetIsRemote(true);
  EXPECT_TRUE(session.IsRemote());
  try {
    session.AddPassword("segredo-da-tabela");
    FAIL() << "a remote request was accepted";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.Message(), "QORVAN Engine Error # 11280 A connection to the database server at "
                               "'servidor' cannot be established");
  }
  // The engine keeps the last error's context after the exception is gone, so its texts are
  // searched as well. Looking for "segredo", the first part of the password, also catches a
  // shortened copy.
  const TErrorContext context = DataEngine().LastErrorContext();
  for (const std::string& text :
       {context.Message, context.TableName, context.DatabaseName, context.RemoteName})
    EXPECT_EQ(text.find("segredo"), std::string::npos);
  try {
    session.OpenDataDirectory("Estoque", "");
    FAIL() << "a remote directory was opened";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), QORVAN_REMOTECONNECT);
  }
  EXPECT_FALSE(session.HasOpenDirectories());
}

TEST(DataSession, DirectoriesAreSharedByFolderAndCounted) {
  TempDir dir;
  // The table file is there before the first open, so the newly made lock file already lists it
  // and the count below is 1.
  std::ofstream(dir.File("produtos.dat")).put('x');
  TDataSession session;
  const std::string folder = dir.Path().string();

  TDataDirectory* first = session.OpenDataDirectory("Estoque", folder);
  EXPECT_EQ(first->Directory(), folder + "/");
  EXPECT_EQ(first->ProperDataDirectoryName(), folder);
  EXPECT_FALSE(first->ReadOnly());
  ASSERT_NE(first->Locks(), nullptr);
  EXPECT_EQ(first->Locks()->Count(), 1); // the lock file was made with the folder's table
  EXPECT_TRUE(std::filesystem::exists(dir.File("qorvan.lck")));

  // By default the folder alone decides, after blanks and the closing slash are evened out; the
  // other name is ignored and the use count goes to 2.
  EXPECT_EQ(session.OpenDataDirectory("Outro", "  " + folder + "/  "), first);
  EXPECT_EQ(first->UseCount(), 2);
  // With CompareNames the name has to match too, so Outro does not get the directory opened as
  // Estoque. Case still does not count, which makes OUTRO its second use.
  TDataDirectory* named = session.OpenDataDirectory("Outro", folder, {.CompareNames = true});
  EXPECT_NE(named, first);
  EXPECT_EQ(session.OpenDataDirectory("OUTRO", folder, {.CompareNames = true}), named);

  session.CloseDataDirectory(first);
  // The first close takes the count from 2 to 1, so the directory is still found by its handle.
  // named was also opened twice and needs two closes of its own.
  EXPECT_EQ(session.DataDirectories().FindObject(first->GetHandle()), first);
  session.CloseDataDirectory(first);
  session.CloseDataDirectory(named);
  EXPECT_TRUE(session.HasOpenDirectories());
  session.CloseDataDirectory(named);
  EXPECT_FALSE(session.HasOpenDirectories());
}

TEST(DataSession, MemoryAndCurrentFolderDirectories) {
  TempDir dir;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  // Puts the working folder back however the test ends. It is declared after dir and so runs
  // first, before dir is destroyed with the process still inside its folder.
  struct TRestore {
    std::filesystem::path Path;
    ~TRestore() { std::filesystem::current_path(Path); }
  } restore{previous};
  TDataSession session;
  TDataDirectory* memory = session.OpenDataDirectory("memory", "");
  EXPECT_EQ(memory->Directory(), "");
  EXPECT_TRUE(memory->InMemory());
  EXPECT_FALSE(memory->ReadOnly());
  // An empty folder means the current one, unless the name is that of the in-memory database.
  TDataDirectory* current = session.OpenDataDirectory("Atual", "");
  EXPECT_EQ(current->Directory(), std::filesystem::current_path().string() + "/");
  EXPECT_NE(current, memory);
  EXPECT_EQ(session.OpenDataDirectory("Memory", "  "), memory);
}

TEST(DataSession, TwoSessionsOnOneFolderShareItsLocks) {
  TempDir dir;
  test::UseShortLockWaits();
  TDataSession first, second;
  TDataDirectoryLocks* mine = first.OpenDataDirectory("Estoque", dir.Path().string())->Locks();
  TDataDirectoryLocks* theirs = second.OpenDataDirectory("Estoque", dir.Path().string())->Locks();
  // The write lock taken by one session makes the other's read and transaction locks on the same
  // table fail, each with its own error code. Another table in the folder stays free.
  ASSERT_TRUE(mine->AddDataTable("produtos")->WriteLock(true));
  EXPECT_EQ(test::RunLockOperation(*theirs, "read", "produtos"), "10225");
  EXPECT_EQ(test::RunLockOperation(*theirs, "trans", "produtos"), "10229");
  EXPECT_EQ(test::RunLockOperation(*theirs, "read", "outra"), "ok");
}

// Carries no data; the address of each instance tells the test which client data a callback
// received.
struct TTag : TClientData {};

TEST(DataSession, PasswordCallbackIsKeptWhileInsideTheEngine) {
  TDataSession session;
  TTag host, hook, handedOver;
  TClientData* seen = nullptr;
  std::string asked;
  auto callback = [&](const char* who) {
    // who is a parameter of the outer lambda and gone by the time the callback runs, so it is
    // captured by value, the test's locals by reference.
    return [&, who](TClientData* clientData) {
      seen = clientData;
      asked = who;
      return true;
    };
  };
  EXPECT_FALSE(session.AskForPassword()); // no callback: no password
  session.SetPasswordCallback(&host, callback("host"));
  // While inside the engine, a newly set callback covers the host's instead of replacing it.
  // Leaving brings the host's back, so the last question is answered by "host".
  session.SetInsideEngine(true);
  session.SetPasswordCallback(&hook, callback("hook"));
  EXPECT_TRUE(session.AskForPassword());
  EXPECT_EQ(asked, "hook");
  // Swaps the client data of the host's covered callback, not of the hook now active. This shows
  // after leaving, when host is called with handedOver.
  session.CheckCallbacks(&handedOver); // goes to the kept callback while inside
  session.SetInsideEngine(false);
  EXPECT_TRUE(session.AskForPassword());
  EXPECT_EQ(asked, "host");
  EXPECT_EQ(seen, &handedOver);

  std::string path = "unchanged";
  // Without a callback the path passed in is left as it was, so the caller's value serves as the
  // default.
  session.DoGetPath("Estoque", path);
  EXPECT_EQ(path, "unchanged");
  session.SetGetPathCallback(
      &host, [](TClientData*, const std::string& name, std::string& out) { out = "/dados/" + name; });
  session.DoGetPath("Estoque", path);
  EXPECT_EQ(path, "/dados/Estoque");
}

} // namespace data_session_test
} // namespace qorvan
