// The server configuration file: what a second reader finds after changes, the old layouts built byte
// by byte, unreadable files and their backup copy, failed writes and processes killed while writing.

#include "server_fixture.h"

#include "engine/core/data_engine.h"
#include "engine/core/remote_administration.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/md5.h"
#include "engine/runtime/runtime_lists.h"
#include "engine/server/server_config_format.h"
#include "engine/server/server_config_store.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace qorvan::test {
namespace server_config_file_test {

constexpr const char* kConfigPassword = "config-pw";

// A file that cannot be opened gives an empty vector, not an error; the damage test relies on this
// when it has removed the backup.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes are in the file before the caller reads it again.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A missing file leaves the zeroed structure as it is and gives mode 0, which fails a comparison
// with 0600.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// A configuration on a file in its own folder, with the lines its store logged.
struct TConfigOnFile {
  // Sets up the configuration without reading the file; tests call ReadFromFile when they want
  // that. The store's log callback captures this object, so it must stay where it was built and
  // not be copied or moved.
  explicit TConfigOnFile(const std::string& file, const std::string& password = kConfigPassword) {
    TConfiguration::SetFastPasswordHashes(true);
    Store = std::make_shared<TConfigurationStore>(file, TSecretText(password),
                                                  [this](uint8_t category, const std::string& text) {
                                                    // A logged line is the category number, a space and
                                                    // the text, as in the strings starting with "2 "
                                                    // that the failure tests expect.
                                                    Log.push_back(std::to_string(category) + " " + text);
                                                  });
    Configuration.SetDefaultAdministrator("Admin", TSecretText("admin-pw"));
    Configuration.SetStore(Store);
  }
  std::shared_ptr<TConfigurationStore> Store;
  TConfiguration Configuration;
  std::vector<std::string> Log;
};

// Only the run type differs between callers. The weekday pattern is not its own mirror image, so
// days read back in the wrong order would show, and setting the first and last month covers both
// ends of the array.
TConfigEventValues SomeEvent(uint8_t runType) {
  TConfigEventValues event;
  event.Description = "nightly";
  event.RunType = runType;
  event.StartDate = EncodeDate(2026, 1, 1);
  event.EndDate = EncodeDate(2027, 1, 1);
  event.StartTime = EncodeTime(8, 0, 0, 0);
  event.EndTime = EncodeTime(17, 0, 0, 0);
  event.Interval = 2;
  event.Days = {false, true, false, true, false, false, true};
  event.DayOfMonth = 36;
  event.DayOfWeek = 6;
  event.Months[0] = event.Months[11] = true;
  return event;
}

// Fills a configuration through its operations (each one writes the file).
void FillSome(TConfiguration& configuration) {
  // Starts from the current values because ModifyServer takes the whole record; fields not set
  // here, such as the authorized addresses, keep theirs.
  TServerConfigValues values = configuration.GetServer();
  values.BlockedAddresses = {"10.0.0.*"};
  values.DenyLogins = true;
  values.MaxConnections = 7;
  values.Timeout = 900;
  values.DeadSessionInterval = 45;
  values.DeadSessionExpires = 600;
  values.MaxDeadSessions = 3;
  configuration.ModifyServer(values);
  bool directoryError = false;
  ASSERT_TRUE(configuration.AddUser("anna", TSecretText("pw-anna"), "clerk", false, 4));
  ASSERT_TRUE(configuration.AddDatabase("stock", "the stock", "", directoryError));
  ASSERT_TRUE(configuration.AddDatabaseUser("stock", "a*", 1 | 2 | 4));
  ASSERT_TRUE(configuration.AddDatabaseUser("stock", "b*", 1));
  ASSERT_TRUE(configuration.AddProcedure("Recalc", "recompute"));
  ASSERT_TRUE(configuration.AddProcedureUser("Recalc", "anna", 1));
  ASSERT_TRUE(configuration.AddEvent("Nightly", SomeEvent(4)));
  // The start time given here is what ModifyEventLastRun below turns into the last run, so the two
  // calls belong in this order. Adding 0.5 to a date means noon.
  ASSERT_TRUE(configuration.ModifyEventInProgress("Nightly", true, EncodeDate(2026, 3, 2) + 0.5));
  ASSERT_TRUE(configuration.ModifyEventLastRun("Nightly"));
}

TEST(ServerConfigFile, ASecondReaderFindsEveryChangeAndTheFileHoldsOnlyHashes) {
  TempDir dir;
  const std::string file = dir.File("dbsrvr.scf");
  TConfigOnFile first(file);
  EXPECT_FALSE(first.Configuration.ReadFromFile()); // no file: the defaults
  EXPECT_FALSE(std::filesystem::exists(file));      // and nothing written until a change
  FillSome(first.Configuration);
  ASSERT_FALSE(first.Configuration.IsDirty());

  std::vector<uint8_t> bytes = ReadBytes(file);
  ASSERT_GE(bytes.size(), 8u);
  // The version number stands in the first eight bytes in plain form; only what follows is
  // compressed and enciphered.
  EXPECT_EQ(GetInt64(bytes.data()), 44300);
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(dir.File("dbsrvr.scb")), 0600u);
  EXPECT_EQ(ReadBytes(dir.File("dbsrvr.scb")).size() > 8, true);
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

  TConfigOnFile second(file);
  ASSERT_TRUE(second.Configuration.ReadFromFile());
  EXPECT_TRUE(second.Log.empty());
  TServerConfigValues values = second.Configuration.GetServer();
  EXPECT_EQ(values.AuthorizedAddresses, std::vector<std::string>{"*"});
  EXPECT_EQ(values.BlockedAddresses, std::vector<std::string>{"10.0.0.*"});
  EXPECT_TRUE(values.DenyLogins);
  EXPECT_EQ(values.MaxConnections, 7);
  EXPECT_EQ(values.Timeout, 900);
  EXPECT_EQ(values.DeadSessionInterval, 45);
  EXPECT_EQ(values.DeadSessionExpires, 600);
  EXPECT_EQ(values.MaxDeadSessions, 3);
  EXPECT_EQ(second.Configuration.GetUserList(), (std::vector<std::string>{"Admin", "anna"}));
  EXPECT_TRUE(second.Configuration.LoginUser("anna", TSecretText("pw-anna")));
  EXPECT_TRUE(second.Configuration.LoginUser("Admin", TSecretText("admin-pw")));
  EXPECT_TRUE(second.Configuration.CheckForAdministrator("Admin"));
  // anna matches the pattern a* and gets 1 | 2 | 4 = 7, bob matches b* and gets 1, carl matches
  // neither and gets 0. STOCK also shows that letter case does not matter in the database name.
  EXPECT_EQ(second.Configuration.GetDatabaseRights("anna", "STOCK"), 1 | 2 | 4);
  EXPECT_EQ(second.Configuration.GetDatabaseRights("bob", "stock"), 1);
  EXPECT_EQ(second.Configuration.GetDatabaseRights("carl", "stock"), 0);
  EXPECT_TRUE(second.Configuration.CheckForProcedure("anna", "recalc"));
  TConfigEventState event;
  ASSERT_TRUE(second.Configuration.GetEvent("nightly", event));
  TConfigEventValues expected = SomeEvent(4);
  EXPECT_EQ(event.Values.Description, expected.Description);
  EXPECT_EQ(event.Values.StartTime, expected.StartTime);
  EXPECT_EQ(event.Values.EndDate, expected.EndDate);
  EXPECT_EQ(event.Values.Interval, 2);
  EXPECT_EQ(event.Values.Days, expected.Days);
  EXPECT_EQ(event.Values.Months, expected.Months);
  EXPECT_EQ(event.Values.DayOfMonth, 36);
  EXPECT_EQ(event.Values.DayOfWeek, 6);
  EXPECT_EQ(event.LastRun, EncodeDate(2026, 3, 2) + 0.5);

  // Deciphered and inflated, the body shows hashes and never a password.
  TConfigurationContents contents = DecodeConfigFile(bytes, MD5String(kConfigPassword));
  for (const TConfigUserRecord& user : contents.Users)
    EXPECT_TRUE(IsServerPasswordHash(user.Password)) << user.Name;
  // Encoding the deciphered contents again gives the plain body, in which a password in clear text
  // could be found by a simple search.
  std::vector<uint8_t> body = EncodeConfigBody(contents);
  std::string text(body.begin(), body.end());
  EXPECT_EQ(text.find("pw-anna"), std::string::npos);
  EXPECT_EQ(text.find("admin-pw"), std::string::npos);
  std::string raw(bytes.begin(), bytes.end());
  EXPECT_EQ(raw.find("anna"), std::string::npos); // enciphered
}

// ---- Old layouts, byte by byte ----

class TBytes {
public:
  // The calls return the object so that a record can be written as one chain in the order of its
  // fields. Numbers go lowest byte first: Word(0x1234) adds 0x34, then 0x12.
  TBytes& Byte(uint8_t value) {
    Bytes.push_back(value);
    return *this;
  }
  TBytes& Word(uint16_t value) { return Byte(value & 0xFF).Byte(value >> 8); }
  TBytes& Int32(int32_t value) {
    for (int i = 0; i < 4; ++i)
      Byte(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    return *this;
  }
  TBytes& Int64(int64_t value) {
    for (int i = 0; i < 8; ++i)
      Byte(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    return *this;
  }
  TBytes& Double(double value) {
    uint64_t bits;
    // Copies the bit pattern of the double; a cast would convert its value to a whole number
    // instead.
    std::memcpy(&bits, &value, 8);
    return Int64(static_cast<int64_t>(bits));
  }
  TBytes& String(const std::string& text) {
    Int32(static_cast<int32_t>(text.size()));
    Bytes.insert(Bytes.end(), text.begin(), text.end());
    return *this;
  }
  // One length byte, then the scrambled bytes.
  TBytes& ShortString(const std::string& text) {
    // The scrambling depends on the length of the text, so the reader needs the length byte in
    // plain form before it. That byte limits the text to 255 bytes.
    std::vector<uint8_t> scrambled(text.begin(), text.end());
    ScrambleBuffer(scrambled.data(), scrambled.size(), static_cast<uint32_t>(text.size()),
                   config_file::kOldScrambleSecond);
    Byte(static_cast<uint8_t>(text.size()));
    Bytes.insert(Bytes.end(), scrambled.begin(), scrambled.end());
    return *this;
  }
  std::vector<uint8_t> Bytes;
};

// The settings of every layout: no patterns but "*", DenyLogins, 5 connections, 120 s time-out, 20 s
// sweep, 900 s expiry, 8 dead sessions.
void PutSettings(TBytes& body, bool old) {
  // Two counted lists come first: one authorized pattern, then no blocked ones. The flag and the
  // words that follow have the same widths in old and current layouts; only the strings differ.
  body.Int32(1);
  old ? body.ShortString("*") : body.String("*");
  body.Int32(0).Byte(1).Word(5).Word(120).Word(20).Word(900).Word(8);
  old ? body.ShortString("/srv/tmp") : body.String("/srv/tmp");
}

// A compressed, enciphered file of `version` holding one user, one database with one pattern, one
// procedure (where the layout has them) and one event, each with only the fields of that version.
std::vector<uint8_t> LayoutFile(int64_t version, const std::string& password) {
  // The version conditions below must agree with the reader's: one field too many or too few would
  // shift everything that follows it, and the later checks would fail on unrelated values.
  TBytes body;
  PutSettings(body, false);
  body.Int32(1).String("Anna").String("Anna Lima").String("plain-pw").String("clerk").Byte(0);
  // Without this word the reader falls back to 100 connections, as the table in the layout test
  // expects.
  if (version >= 40900)
    body.Word(9);
  body.Int32(1).String("stock");
  if (version >= 42200)
    body.String("the stock");
  body.String("/srv/stock").Int32(1).String("anna").Int32(2047);
  // Procedures come after 40400 itself: the reader must find none in that version and one in
  // 40500.
  if (version > 40400) {
    body.Int32(1).String("Recalc");
    if (version >= 42300)
      body.String("recompute");
    body.Int32(1).String("*").Int32(1);
  }
  body.Int32(1).String("Nightly").String("at night").Byte(2);
  // The fourth number is the end time, as a part of a day: 0.75 is 18:00. The Word after it is the
  // interval.
  body.Double(1.0).Double(2.0).Double(0.25).Double(0.75).Word(3).Byte(1).Byte(0);
  // One day and one month are set, so a list read one place too early or late fails the
  // comparison.
  for (int day = 0; day < 7; ++day)
    body.Byte(day == 0 ? 1 : 0);
  body.Byte(15).Byte(2);
  for (int month = 0; month < 12; ++month)
    body.Byte(month == 5 ? 1 : 0);
  body.Double(46000.5);

  const TEngineHooks& hooks = DataEngine().Hooks();
  // Compression has to come before enciphering, since the reader deciphers first and then
  // inflates.
  std::vector<uint8_t> packed = hooks.Compress(body.Bytes.data(), body.Bytes.size(), 9);
  TMD5Digest key = MD5String(password);
  // The key is the MD5 digest of the password, the same value that the tests hand to
  // DecodeConfigFile.
  auto cipher = hooks.CryptoInit(key.Bytes.data(), key.Bytes.size());
  hooks.Encrypt(*cipher, packed.data(), packed.size());
  TBytes file;
  file.Int64(version);
  file.Bytes.insert(file.Bytes.end(), packed.begin(), packed.end());
  return file.Bytes;
}

TEST(ServerConfigFile, ANewPasswordKeysTheNextWriteAndTheSameOneInOtherLettersKeepsTheKey) {
  TempDir dir;
  const std::string file = dir.File("dbsrvr.scf");
  TConfigOnFile on(file, "Segredo");
  // Differs from the first password only in letter case, which leaves the key unchanged. A new
  // password takes effect in the file at the next write, so a user is added after each SetPassword
  // call.
  on.Configuration.SetPassword(TSecretText("SEGREDO"));
  ASSERT_TRUE(on.Configuration.AddUser("anna", TSecretText("pw"), "", false, 4));
  EXPECT_NO_THROW(DecodeConfigFile(ReadBytes(file), MD5String("Segredo")));

  on.Configuration.SetPassword(TSecretText("Outra"));
  ASSERT_TRUE(on.Configuration.AddUser("bob", TSecretText("pw"), "", false, 4));
  EXPECT_ANY_THROW(DecodeConfigFile(ReadBytes(file), MD5String("Segredo")));
  TConfigurationContents contents = DecodeConfigFile(ReadBytes(file), MD5String("Outra"));
  std::vector<std::string> names;
  for (const TConfigUserRecord& user : contents.Users)
    names.push_back(user.Name);
  EXPECT_NE(std::find(names.begin(), names.end(), "bob"), names.end());
}

TEST(ServerConfigFile, EveryLayoutIsReadWithTheFieldsOfItsVersion) {
  struct Case {
    int64_t Version;
    bool Procedures;
    uint16_t UserMaxConnections;
    const char* DatabaseDescription;
    const char* ProcedureDescription;
  };
  // The versions stand on both sides of each change in the layout: 40400 and 40500 for procedures,
  // 40800 and 40900 for the user's connections, 42100 and 42200 for database descriptions. Fields
  // a version lacks are expected with their defaults, 100 or an empty text.
  const Case cases[] = {
      {40000, false, 100, "", ""},
      {40400, false, 100, "", ""},
      {40500, true, 100, "", ""},
      {40800, true, 100, "", ""},
      {40900, true, 9, "", ""},
      {42100, true, 9, "", ""},
      {42200, true, 9, "the stock", ""},
      {42300, true, 9, "the stock", "recompute"},
      {44300, true, 9, "the stock", "recompute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Version);
    TempDir dir;
    WriteBytes(dir.File("old.scf"), LayoutFile(c.Version, kConfigPassword));
    TConfigOnFile on(dir.File("old.scf"));
    ASSERT_TRUE(on.Configuration.ReadFromFile());
    EXPECT_TRUE(on.Log.empty());
    TServerConfigValues values = on.Configuration.GetServer();
    EXPECT_TRUE(values.DenyLogins);
    EXPECT_EQ(values.MaxConnections, 5);
    EXPECT_EQ(values.Timeout, 120);
    EXPECT_EQ(values.TemporaryDirectory, "/srv/tmp");
    TSecretText password;
    std::string description;
    bool administrator = true;
    uint16_t maxConnections = 0;
    ASSERT_TRUE(on.Configuration.GetUser("anna", password, description, administrator, maxConnections));
    EXPECT_EQ(description, "clerk");
    EXPECT_FALSE(administrator);
    EXPECT_EQ(maxConnections, c.UserMaxConnections);
    std::string path;
    ASSERT_TRUE(on.Configuration.GetDatabase("stock", description, path));
    EXPECT_EQ(description, c.DatabaseDescription);
    EXPECT_EQ(path, "/srv/stock");
    EXPECT_EQ(on.Configuration.GetDatabaseRights("Anna", "stock"), 2047);
    EXPECT_EQ(on.Configuration.GetAllProcedureList().size(), c.Procedures ? 1u : 0u);
    if (c.Procedures) {
      ASSERT_TRUE(on.Configuration.GetProcedure("recalc", description));
      EXPECT_EQ(description, c.ProcedureDescription);
    }
    TConfigEventState event;
    ASSERT_TRUE(on.Configuration.GetEvent("NIGHTLY", event));
    EXPECT_EQ(event.Values.RunType, 2);
    EXPECT_EQ(event.Values.EndTime, 0.75);
    EXPECT_EQ(event.Values.Interval, 3);
    EXPECT_EQ(event.Values.Days, (std::array<bool, 7>{true, false, false, false, false, false, false}));
    EXPECT_EQ(event.Values.DayOfMonth, 15);
    EXPECT_EQ(event.Values.DayOfWeek, 2);
    EXPECT_TRUE(event.Values.Months[5]);
    EXPECT_EQ(event.LastRun, 46000.5);
  }
}

TEST(ServerConfigFile, ALayoutBelowFourIsPlainWithScrambledShortStringsAndItsPlainPasswordLogsInOnce) {
  TBytes file;
  // The body follows the version directly, neither compressed nor enciphered, so the
  // configuration's password plays no part in reading it.
  file.Int64(30000);
  PutSettings(file, true);
  file.Int32(2);
  file.ShortString("Anna").ShortString("Anna Lima").ShortString("plain-pw").ShortString("clerk").Byte(0);
  // Names are compared without regard to case, so this second anna loses to Anna above; its
  // administrator byte of 1 must not show up in the checks below.
  file.ShortString("anna").ShortString("dup").ShortString("other").ShortString("").Byte(1); // dropped
  file.Int32(1).ShortString("stock").ShortString("/srv/stock");
  // Rights take a single byte here, against four in the later layouts.
  file.Int32(2).ShortString("anna").Byte(0x0F).ShortString("bob").Byte(0x01);
  TempDir dir;
  const std::string name = dir.File("old.scf");
  WriteBytes(name, file.Bytes);
  {
    TConfigOnFile on(name);
    ASSERT_TRUE(on.Configuration.ReadFromFile());
    EXPECT_EQ(on.Configuration.GetUserList(), std::vector<std::string>{"Anna"}); // the first of two
    TSecretText password;
    std::string description, path;
    bool administrator = true;
    uint16_t maxConnections = 0;
    ASSERT_TRUE(on.Configuration.GetUser("anna", password, description, administrator, maxConnections));
    EXPECT_EQ(description, "clerk");
    EXPECT_FALSE(administrator);
    EXPECT_EQ(maxConnections, 100);
    // GetUser leaves the password empty even though the file holds one.
    EXPECT_TRUE(password.IsEmpty());
    ASSERT_TRUE(on.Configuration.GetDatabase("stock", description, path));
    EXPECT_EQ(path, "/srv/stock");
    EXPECT_EQ(on.Configuration.GetDatabaseRights("anna", "stock"), 0x0F);
    EXPECT_EQ(on.Configuration.GetDatabaseRights("bob", "stock"), 0x01);
    EXPECT_EQ(ReadBytes(name), file.Bytes); // reading writes nothing
    // One letter off, so the stored password is really compared. The correct login after it also
    // writes the file, which is why the unchanged bytes are checked before both.
    EXPECT_FALSE(on.Configuration.LoginUser("anna", TSecretText("plain-px")));
    EXPECT_TRUE(on.Configuration.LoginUser("anna", TSecretText("plain-pw")));
  }
  // The login replaced the plain password by its hash, in the current layout.
  std::vector<uint8_t> bytes = ReadBytes(name);
  EXPECT_EQ(GetInt64(bytes.data()), 44300);
  TConfigurationContents contents = DecodeConfigFile(bytes, MD5String(kConfigPassword));
  ASSERT_EQ(contents.Users.size(), 1u);
  EXPECT_TRUE(IsServerPasswordHash(contents.Users[0].Password));
  TConfigOnFile again(name);
  ASSERT_TRUE(again.Configuration.ReadFromFile());
  EXPECT_TRUE(again.Configuration.LoginUser("anna", TSecretText("plain-pw")));
}

TEST(ServerConfigFile, CountsAndLengthsStopAtTheBodysEndAndValuesAreClamped) {
  auto settings = [] {
    TBytes body;
    // The zeros for time-out, sweep interval and expiry are below what the reader accepts, so that
    // the clamping shows.
    body.Int32(1).String("*").Int32(0).Byte(0).Word(100).Word(0).Word(0).Word(0).Word(64).String("");
    return body;
  };
  TBytes users = settings();
  // Claims two billion users but holds one. Reading stops where the bytes end and keeps that one,
  // whatever the count says.
  users.Int32(2000000000).String("anna").String("").String("p").String("").Byte(0).Word(3);
  TConfigurationContents contents = DecodeConfigBody(users.Bytes.data(), users.Bytes.size(), 44300);
  ASSERT_EQ(contents.Users.size(), 1u);
  EXPECT_EQ(contents.Users[0].MaxConnections, 3);
  EXPECT_EQ(contents.Server.Timeout, 60);
  EXPECT_EQ(contents.Server.DeadSessionInterval, 1);
  EXPECT_EQ(contents.Server.DeadSessionExpires, 1);
  TBytes databases = settings();
  // The path claims 1000 bytes and two are left, so it is read as ab and the database is kept with
  // no authorized users.
  databases.Int32(0).Int32(1).String("db").String("").Int32(1000).Byte('a').Byte('b'); // a path cut short
  contents = DecodeConfigBody(databases.Bytes.data(), databases.Bytes.size(), 44300);
  ASSERT_EQ(contents.Databases.size(), 1u);
  EXPECT_EQ(contents.Databases[0].Path, "ab");
  EXPECT_TRUE(contents.Databases[0].AuthorizedUsers.empty());

  TConfigurationContents events;
  // A last run that is not a number comes back as 0 and an interval of 0 as 1 after one round of
  // encoding and decoding.
  events.Events.push_back({"e", SomeEvent(1), std::nan("")});
  events.Events[0].Values.Interval = 0;
  std::vector<uint8_t> encoded = EncodeConfigBody(events);
  TConfigurationContents read = DecodeConfigBody(encoded.data(), encoded.size(), 44300);
  ASSERT_EQ(read.Events.size(), 1u);
  EXPECT_EQ(read.Events[0].Values.Interval, 1);
  EXPECT_EQ(read.Events[0].LastRun, 0);

  // An old file that stops inside a value is unreadable, not read past its end.
  TBytes old;
  PutSettings(old, true);
  // The length byte says 40 and one byte follows. The old layout's reader rejects this, whereas
  // the current one shortens the text.
  old.Int32(1).Byte(40).Byte('A');
  EXPECT_THROW(DecodeOldConfigBody(old.Bytes.data(), old.Bytes.size()), std::runtime_error);
}

TEST(ServerConfigFile, DamagedBodiesOfEveryLayoutAreReadWithinTheirBytes) {
  // Cut and flipped copies of a full body: under the sanitizers any read past the bytes fails the test;
  // whatever a copy holds, no list grows beyond what its bytes can carry.
  TConfigurationContents full;
  // One or more records of each kind, so a cut or a flipped bit can fall into any part of the
  // layout.
  full.Server.AuthorizedAddresses = {"*", "10.*"};
  full.Users.push_back({"anna", "Anna", "$argon2id$x", "clerk", false, 3});
  full.Databases.push_back({"stock", "d", "/srv/stock", {{"a*", 3}, {"b*", 1}}});
  full.Procedures.push_back({"Recalc", "r", "", {{"*", 1}}});
  full.Events.push_back({"Nightly", SomeEvent(2), 46000.5});
  const std::vector<uint8_t> body = EncodeConfigBody(full);
  std::mt19937 random(9119);
  for (int round = 0; round < 2000; ++round) {
    // The cut length runs from 0 to the full size; the + 1 lets some copies stay whole.
    std::vector<uint8_t> copy(body.begin(),
                              body.begin() + static_cast<std::ptrdiff_t>(random() % (body.size() + 1)));
    // Up to three bits are flipped. The check for an empty copy also keeps the remainder by its
    // size from dividing by zero.
    for (int flips = static_cast<int>(random() % 4); flips > 0 && !copy.empty(); --flips)
      copy[random() % copy.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    // The body is in the newest layout, so the older versions also read it with fields in
    // unexpected places.
    const int64_t versions[] = {40000, 40400, 40900, 42300, 44300};
    TConfigurationContents read = DecodeConfigBody(copy.data(), copy.size(), versions[round % 5]);
    // A record begins with a string whose length alone takes four bytes, so n bytes carry at most
    // n / 4 records; the + 1 leaves room for one cut short.
    EXPECT_LE(read.Users.size() + read.Databases.size() + read.Events.size(), copy.size() / 4 + 1);
    try {
      read = DecodeOldConfigBody(copy.data(), copy.size());
      // In the old layout a string can be as short as its one length byte, hence the wider bound.
      EXPECT_LE(read.Users.size() + read.Databases.size(), copy.size());
    } catch (const std::runtime_error&) {
      // stops inside a value: unreadable
    }
  }
}

// ---- Unreadable files ----

TEST(ServerConfigFile, AnUnreadableFileIsLoggedOnceMovedAsideAndTheBackupTakenWhenItReads) {
  constexpr const char* kReadFailure =
      "2 Configuration file corrupted or invalid, server starting using default settings";
  struct Case {
    const char* Name;
    std::function<void(const std::string& file)> Damage;
  };
  const Case cases[] = {
      {"short",
       [](const std::string& file) {
         WriteBytes(file, {0x2C, 0xAD, 0, 0});
       }},
      {"another password",
       [](const std::string& file) { WriteBytes(file, LayoutFile(44300, "another password")); }},
      {"damaged body",
       [](const std::string& file) {
         std::vector<uint8_t> bytes = ReadBytes(file);
         // XOR with a value other than zero is certain to change the byte, which a fixed
         // replacement would not be.
         bytes[bytes.size() / 2] ^= 0x5A;
         WriteBytes(file, bytes);
       }},
      {"cut short",
       [](const std::string& file) {
         std::vector<uint8_t> bytes = ReadBytes(file);
         bytes.resize(bytes.size() - 9);
         WriteBytes(file, bytes);
       }},
  };
  for (const Case& c : cases) {
    for (bool withBackup : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (withBackup ? " with a backup" : " alone"));
      TempDir dir;
      const std::string file = dir.File("dbsrvr.scf"), backup = dir.File("dbsrvr.scb");
      {
        TConfigOnFile on(file);
        on.Configuration.ReadFromFile();
        // The first write finds no file to copy; the second, in the backup case, first turns this
        // version into the backup. That is why the backup later gives Admin and anna but not bob.
        ASSERT_TRUE(on.Configuration.AddUser("anna", TSecretText("pw"), "first", false, 4));
        if (withBackup)
          ASSERT_TRUE(on.Configuration.AddUser("bob", TSecretText("pw"), "second", false, 4));
      }
      if (!withBackup)
        std::filesystem::remove(backup);
      std::vector<uint8_t> backupBytes = ReadBytes(backup);
      c.Damage(file);
      std::vector<uint8_t> badBytes = ReadBytes(file);

      TConfigOnFile on(file);
      EXPECT_FALSE(on.Configuration.IsDirty());
      if (withBackup) {
        EXPECT_TRUE(on.Configuration.ReadFromFile());
        ASSERT_EQ(on.Log.size(), 1u);
        EXPECT_EQ(on.Log[0],
                  "2 Configuration file corrupted or invalid, server starting using the backup copy " +
                      backup);
        EXPECT_EQ(on.Configuration.GetUserList(), (std::vector<std::string>{"Admin", "anna"}));
        EXPECT_EQ(ReadBytes(backup), backupBytes); // the good copy is never overwritten
        // The file's name holds the backup's contents again.
        TConfigOnFile next(file);
        EXPECT_TRUE(next.Configuration.ReadFromFile());
        EXPECT_TRUE(next.Log.empty());
      } else {
        EXPECT_FALSE(on.Configuration.ReadFromFile());
        EXPECT_EQ(on.Log, std::vector<std::string>{kReadFailure});
        EXPECT_EQ(on.Configuration.GetUserList(), std::vector<std::string>{"Admin"}); // the defaults
        EXPECT_EQ(on.Configuration.GetServer().AuthorizedAddresses, std::vector<std::string>{"*"});
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(backup));
      }
      // With or without a backup the bad bytes are moved, not deleted, so they can still be
      // examined.
      EXPECT_EQ(ReadBytes(file + ".bad"), badBytes);
    }
  }
}

// ---- Failed writes ----

TEST(ServerConfigFile, AWriteFailedByTheSystemIsAnErrorAndLeavesBothFilesWhole) {
  struct Case {
    const char* Name;
    OSFault Fault;
  };
  // nth picks which matching operation the fault hits, counting from 1.
  auto fault = [](OSFaultOperation operation, OSFaultEffect effect, int nth = 1) {
    OSFault made;
    made.operation = operation;
    made.effect = effect;
    made.nth = nth;
    return made;
  };
  OSFault write = fault(OSFaultOperation::kWrite, OSFaultEffect::kFail);
  OSFault shortWrite = fault(OSFaultOperation::kWrite, OSFaultEffect::kShort);
  OSFault secondWrite =
      fault(OSFaultOperation::kWrite, OSFaultEffect::kFail, 2); // the new file, after the backup
  OSFault flush = fault(OSFaultOperation::kFlush, OSFaultEffect::kFail);
  OSFault rename = fault(OSFaultOperation::kRename, OSFaultEffect::kFail);
  const Case cases[] = {{"write", write},
                        {"short write", shortWrite},
                        {"write of the new file", secondWrite},
                        {"flush", flush},
                        {"rename", rename}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const std::string file = dir.File("dbsrvr.scf"), backup = dir.File("dbsrvr.scb");
    TConfigOnFile on(file);
    on.Configuration.ReadFromFile();
    ASSERT_TRUE(on.Configuration.AddUser("anna", TSecretText("pw"), "", false, 4));
    // A second change is needed so that both the file and a backup exist before the fault.
    ASSERT_TRUE(on.Configuration.AddUser("bob", TSecretText("pw"), "", false, 4));
    std::vector<uint8_t> fileBytes = ReadBytes(file), backupBytes = ReadBytes(backup);
    on.Log.clear();
    {
      // The fault is armed only inside this block, so the checks and the retry after it work on a
      // normal file system.
      ScopedOSFault fault(c.Fault);
      try {
        on.Configuration.AddUser("carl", TSecretText("pw"), "", false, 4);
        ADD_FAILURE() << "no error";
      } catch (const EQORVANEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), QORVAN_WRITEERR);
        EXPECT_EQ(std::string(error.what()).find(kConfigPassword), std::string::npos);
      }
      // Guards against an error that has another cause than the planned fault.
      EXPECT_GE(OSFaultInjector::Fired(), 1);
    }
    ASSERT_EQ(on.Log.size(), 1u);
    EXPECT_EQ(on.Log[0].rfind("2 Server could not save configuration file to disk - ", 0), 0u) << on.Log[0];
    EXPECT_EQ(ReadBytes(file), fileBytes);
    std::vector<uint8_t> backupNow = ReadBytes(backup);
    // The backup is renewed before the new file is written. A fault in the first step leaves the
    // old backup; a later one leaves a backup equal to the current file.
    EXPECT_TRUE(backupNow == backupBytes || backupNow == fileBytes); // whole, old or new
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(backup + ".tmp"));
    EXPECT_TRUE(on.Configuration.IsDirty());
    // The change stands in memory, and the next write saves it.
    on.Configuration.WriteToFile();
    EXPECT_FALSE(on.Configuration.IsDirty());
    TConfigOnFile reader(file);
    ASSERT_TRUE(reader.Configuration.ReadFromFile());
    EXPECT_EQ(reader.Configuration.GetUserList(), (std::vector<std::string>{"Admin", "anna", "bob", "carl"}));
  }
}

TEST(ServerConfigFile, AFileDamagedWhileTheServerRunsIsKeptAsideByTheNextWriteAndNeverBecomesTheBackup) {
  TempDir dir;
  const std::string file = dir.File("dbsrvr.scf"), backup = dir.File("dbsrvr.scb");
  TConfigOnFile on(file);
  on.Configuration.ReadFromFile();
  ASSERT_TRUE(on.Configuration.AddUser("anna", TSecretText("pw"), "", false, 4));
  ASSERT_TRUE(on.Configuration.AddUser("bob", TSecretText("pw"), "", false, 4));
  const std::vector<uint8_t> backupBytes = ReadBytes(backup);
  const std::vector<uint8_t> damaged = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  WriteBytes(file, damaged);
  // The write looks at the file before making it the backup, finds it unreadable and moves it to
  // .bad. The new file is made from memory, so bob is not lost although the untouched backup does
  // not hold him.
  ASSERT_TRUE(on.Configuration.AddUser("carl", TSecretText("pw"), "", false, 4));
  EXPECT_EQ(ReadBytes(backup), backupBytes);
  EXPECT_EQ(ReadBytes(file + ".bad"), damaged);
  TConfigOnFile reader(file);
  ASSERT_TRUE(reader.Configuration.ReadFromFile());
  EXPECT_EQ(reader.Configuration.GetUserList(), (std::vector<std::string>{"Admin", "anna", "bob", "carl"}));
}

using ConfigOverTheWire = ServerFixture;

TEST_F(ConfigOverTheWire, AChangeWhoseWriteFailsIsAnErrorReplyAndTheNextServerReadsWhatWasSaved) {
  TempDir dir;
  TServerSettings settings;
  settings.ConfigFileName = dir.File("dbsrvr");
  settings.ConfigPassword = TSecretText(kConfigPassword);
  StartServer(settings);
  TDataSession& admin = LoggedInClient(true, true);
  {
    OSFault fault;
    fault.operation = OSFaultOperation::kWrite;
    // The server runs in this process, so a fault armed here also reaches the writes done by its
    // threads.
    ScopedOSFault armed(fault);
    try {
      AddRemoteUser(admin, "clerk", TSecretText("clerk-pw"), "", false, 5);
      ADD_FAILURE() << "no error reply";
    } catch (const EQORVANEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), QORVAN_WRITEERR);
    }
  }
  const auto logged = Log();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const TDataLogRecord& record) {
    return record.EventType == leConfiguration &&
           record.Text.rfind("Server could not save configuration file to disk - ", 0) == 0;
  }));
  AddRemoteUser(admin, "boss", TSecretText("boss-pw"), "", true, 5); // also saves the change before
  CloseClients();
  // The first server must be gone before another one opens the same file, and clients are closed
  // before their server.
  FServer.reset();
  // The new server reads the file while it is built, so its lists can be checked at once.
  TDataServer next(settings);
  EXPECT_EQ(next.Configuration().GetUserList(),
            (std::vector<std::string>{kAdminUser, kUser, "boss", "clerk"}));
  EXPECT_TRUE(next.Configuration().LoginUser("clerk", TSecretText("clerk-pw")));
}

// ---- Killed while writing ----

TEST(ServerConfigFile, AProcessKilledWhileWritingLeavesTheFileAndItsBackupWhole) {
  TempDir dir;
  const std::string file = dir.File("dbsrvr.scf"), backup = dir.File("dbsrvr.scb");
  std::mt19937 random(75);
  const TMD5Digest key = MD5String(kConfigPassword);
  // The folder is kept between rounds, so each later child starts on whatever the killed one
  // before it left.
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    ChildProcess child;
    ASSERT_EQ(child.Call("cfg_write_loop " + file + " " + kConfigPassword), "ok");
    // Up to 30 ms, so that the kill falls at different points of a write from round to round.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    child.Kill();
    ASSERT_TRUE(std::filesystem::exists(file)); // written whole before the child answered
    for (const std::string& name : {file, backup}) {
      // Only round 0 may lack a backup: in later rounds the child's first write already finds a
      // file to copy.
      if (name == backup && round == 0 && !std::filesystem::exists(backup))
        continue; // killed before its second write, which makes the first backup
      TConfigurationContents contents;
      ASSERT_NO_THROW(contents = DecodeConfigFile(ReadBytes(name), key)) << name;
      // Each generation writes as many databases as its user's description says.
      ASSERT_EQ(contents.Users.size(), 1u);
      // A file mixed from two generations would break this match between the description and the
      // number of databases.
      EXPECT_EQ(std::to_string(contents.Databases.size()), contents.Users[0].Description);
      EXPECT_EQ(ModeOf(name), 0600u);
    }
  }
}

} // namespace server_config_file_test
} // namespace qorvan::test
