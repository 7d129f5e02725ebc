// Kills three writers at random moments, over and over, and checks the folder after each kill:
//  - a poster of documents: a document appends its movement to "movimento" (indexed on Doc and on
//    Qtde) and adds it to the one balance record of "saldo", in one transaction committed with a forced
//    flush; it acknowledges a document (appends its number to a file) once its commit returned;
//  - an exclusive writer: appends records to "exclusivo" (indexed on Doc and on Qtde), opened
//    exclusively, outside any transaction, with caches of a few blocks, so that its caches spill long
//    before each forced flush of the table, which comes every 150 records and is then acknowledged;
//  - a creator of tables: creates "criada_N" (data, index and BLOB files; two indexes), puts three
//    records with a memo into it in one transaction committed with a forced flush, acknowledges it,
//    then the next one.
//
// After every kill a fresh session opens the folder (rolling back what a dead writer left half done)
// and checks: every table opens; every index walks over exactly its table's records; the documents and
// the exclusive records are 1..n; the balance equals the sum of the movements (else the document is
// half applied); every acknowledged document, record and table is there; no index or BLOB file of a
// created table lies without its data file. Prints the counts; fails when any check failed.
//
//   qorvan_kill_test [--kills N] [--max-delay-ms M] [--cache-bytes B] [--dir FOLDER]
// Defaults: 1000 kills, delays up to 60 ms, the engine's caches, a temporary folder removed at the end.
// --cache-bytes gives the writer's data and index caches B bytes each: with a few hundred, every
// document changes more blocks than its caches hold and commits some of them from its spill files.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/storage/buffered_file.h"
#include "engine/storage/rollback_journal.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace qorvan::bench {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kDocField = 1, kQtdeField = 2;
constexpr uint16_t kIDField = 1, kTotalField = 2;

TFieldDefinition Field(uint16_t number, const std::string& name) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = dtInteger;
  return field;
}

int32_t Quantity(int32_t doc) {
  return doc % 97 + 1;
}

constexpr const char* kExclusiveTable = "exclusivo";
constexpr const char* kCreatedPrefix = "criada_";
constexpr uint16_t kObsField = 3;
constexpr int32_t kExclusiveBatch = 150, kCreatedRecords = 3;

// A table of Doc and Qtde indexed on both (plus a memo Obs when `memo`).
void CreateDocTable(TDataDirectory& directory, const std::string& name, bool memo) {
  TNewTableOptions options;
  std::vector<TFieldDefinition> fields{Field(kDocField, "Doc"), Field(kQtdeField, "Qtde")};
  if (memo) {
    TFieldDefinition obs;
    obs.FieldNum = kObsField;
    obs.FieldName = "Obs";
    obs.DataType = dtBlob;
    obs.SubType = stMemo;
    fields.push_back(obs);
  }
  TIndexDefinitions indexes{};
  indexes[0].KeyFields[0] = kDocField;
  indexes[1].IndexName = "ByQtde";
  indexes[1].KeyFields[0] = kQtdeField;
  CreateTableInDirectory(directory, name, options, fields, 1, indexes, TCreateTableOptions{}, false);
}

void CreateTables(const std::string& folder) {
  InstallSharedIndexFile();
  TDataSession session;
  TDataDirectory* directory = session.OpenDataDirectory("kill", folder);
  CreateDocTable(*directory, "movimento", false);
  CreateDocTable(*directory, kExclusiveTable, false);
  {
    TNewTableOptions options;
    std::vector<TFieldDefinition> fields{Field(kIDField, "ID"), Field(kTotalField, "Total")};
    TIndexDefinitions indexes{};
    indexes[0].KeyFields[0] = kIDField;
    CreateTableInDirectory(*directory, "saldo", options, fields, 0, indexes, TCreateTableOptions{}, false);
  }
  // Cursors go before the session that owns their directory.
  TDataCursor saldo(*directory);
  saldo.SetTableName("saldo");
  saldo.OpenCursor();
  std::vector<uint8_t> record(saldo.RecordSize());
  uint8_t value[4];
  saldo.InitRecord(record.data());
  PutInt32(value, 1);
  saldo.PutField(kIDField, record.data(), value);
  PutInt32(value, 0);
  saldo.PutField(kTotalField, record.data(), value);
  saldo.AppendRecord(record.data());
  saldo.FlushBuffers({.ForceFlush = true});
}

int32_t GetInt(TDataCursor& cursor, uint16_t field, const uint8_t* record) {
  uint8_t value[4];
  bool blank = true;
  cursor.GetField(field, record, value, blank);
  return blank ? 0 : GetInt32(value);
}

void PutInt(TDataCursor& cursor, uint16_t field, std::vector<uint8_t>& record, int32_t number) {
  uint8_t value[4];
  PutInt32(value, number);
  cursor.PutField(field, record.data(), value);
}

void Acknowledge(int handle, int32_t number) {
  const std::string line = std::to_string(number) + "\n";
  if (::write(handle, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    std::_Exit(4);
}

int OpenAcks(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// The last number in an acknowledgement file (0 when none).
int32_t LastAcknowledged(const std::string& path) {
  std::ifstream acks(path);
  int32_t acked = 0;
  for (int32_t number; acks >> number;)
    acked = std::max(acked, number);
  return acked;
}

// The exclusive writer: appends records to its table, opened exclusively, outside any transaction,
// through caches far smaller than what it writes between two forced flushes, until it is killed.
[[noreturn]] void ExclusiveWriter(const std::string& folder) {
  TDataEngine& engine = DataEngine();
  engine.MaxDataBufferSize = engine.MaxIndexBufferSize = 4096;
  TBufferedFile::SetSpillFloor(0);
  InstallSharedIndexFile();
  TDataSession session;
  TDataDirectory* directory = session.OpenDataDirectory("kill", folder);
  TDataCursor table(*directory);
  table.SetTableName(kExclusiveTable);
  table.SetExclusive(true);
  table.OpenCursor();
  const int acks = OpenAcks(folder + "acks_exclusivo");
  std::vector<uint8_t> record(table.RecordSize());
  for (int32_t doc = table.TotalRecordCount() + 1;; ++doc) {
    table.InitRecord(record.data());
    PutInt(table, kDocField, record, doc);
    PutInt(table, kQtdeField, record, Quantity(doc));
    table.AppendRecord(record.data());
    if (doc % kExclusiveBatch == 0) {
      table.FlushBuffers({.ForceFlush = true});
      Acknowledge(acks, doc);
    }
  }
}

// The number of a created table's file name ("criada_12.dat" -> 12), or 0.
int32_t CreatedNumber(const std::string& fileName, const std::string& extension) {
  if (fileName.rfind(kCreatedPrefix, 0) != 0 || fileName.size() <= extension.size() ||
      fileName.compare(fileName.size() - extension.size(), extension.size(), extension) != 0)
    return 0;
  int32_t number = 0;
  const char* first = fileName.data() + std::strlen(kCreatedPrefix);
  const char* last = fileName.data() + fileName.size() - extension.size();
  const auto [ptr, error] = std::from_chars(first, last, number);
  return error == std::errc() && ptr == last ? number : 0;
}

// The numbers of the created tables whose data file is in the folder, ascending.
std::vector<int32_t> CreatedTables(const std::string& folder) {
  std::vector<int32_t> numbers;
  for (const auto& entry : fs::directory_iterator(folder))
    if (const int32_t number = CreatedNumber(entry.path().filename().string(), ".dat"))
      numbers.push_back(number);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The creator: makes tables after the last one there, each with three records and a memo in each,
// until it is killed.
[[noreturn]] void Creator(const std::string& folder) {
  InstallSharedIndexFile();
  TDataSession session;
  TDataDirectory* directory = session.OpenDataDirectory("kill", folder);
  const int acks = OpenAcks(folder + "acks_criadas");
  const std::vector<int32_t> there = CreatedTables(folder);
  const std::string memo(700, 'm');
  for (int32_t number = there.empty() ? 1 : there.back() + 1;; ++number) {
    const std::string name = kCreatedPrefix + std::to_string(number);
    CreateDocTable(*directory, name, true);
    TDataCursor table(*directory);
    table.SetTableName(name);
    table.OpenCursor();
    std::vector<uint8_t> record(table.RecordSize());
    // The three records go in one transaction: a table holds none or all of them.
    directory->StartTransaction();
    for (int32_t doc = 1; doc <= kCreatedRecords; ++doc) {
      table.InitRecord(record.data());
      PutInt(table, kDocField, record, doc);
      PutInt(table, kQtdeField, record, Quantity(doc));
      int32_t size = 0;
      table.OpenBlob(kObsField, record.data(), kBlobReadWriteMode, size);
      table.PutBlob(kObsField, record.data(), 0, reinterpret_cast<const uint8_t*>(memo.data()),
                    static_cast<int32_t>(memo.size()), false);
      table.AppendRecord(record.data());
    }
    directory->CommitTransaction(true, true);
    table.CloseCursor(false);
    Acknowledge(acks, number);
  }
}

// The writer: posts documents after those there until it is killed.
[[noreturn]] void Writer(const std::string& folder, int32_t cacheBytes) {
  if (cacheBytes > 0) {
    TDataEngine& engine = DataEngine();
    engine.MaxDataBufferSize = engine.MaxIndexBufferSize = cacheBytes;
    TBufferedFile::SetSpillFloor(0);
  }
  InstallSharedIndexFile();
  TDataSession session;
  TDataDirectory* directory = session.OpenDataDirectory("kill", folder);
  TDataCursor movimento(*directory), saldo(*directory);
  movimento.SetTableName("movimento");
  movimento.OpenCursor();
  saldo.SetTableName("saldo");
  saldo.OpenCursor();
  const int acks = ::open((folder + "acks").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  std::vector<uint8_t> record(movimento.RecordSize()), search(saldo.RecordSize()), found(saldo.RecordSize());
  uint8_t value[4];
  for (int32_t doc = movimento.TotalRecordCount() + 1;; ++doc) {
    directory->StartTransaction();
    movimento.InitRecord(record.data());
    PutInt32(value, doc);
    movimento.PutField(kDocField, record.data(), value);
    PutInt32(value, Quantity(doc));
    movimento.PutField(kQtdeField, record.data(), value);
    movimento.AppendRecord(record.data());
    saldo.InitRecord(search.data());
    PutInt32(value, 1);
    saldo.PutField(kIDField, search.data(), value);
    if (!saldo.Find(false, search.data(), 1, false, 0, found.data()))
      std::_Exit(3);
    PutInt32(value, GetInt(saldo, kTotalField, found.data()) + Quantity(doc));
    saldo.PutField(kTotalField, found.data(), value);
    saldo.ModifyRecord(found.data());
    directory->CommitTransaction(true, true);
    const std::string line = std::to_string(doc) + "\n";
    if (::write(acks, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      std::_Exit(4);
  }
}

struct TCheck {
  int32_t documents = 0, exclusiveRecords = 0, createdTables = 0;
  int openFailed = 0, halfApplied = 0, indexWrong = 0, lostAck = 0;
  std::string detail;
  void Fail(int& counter, std::string what) {
    ++counter;
    if (detail.empty())
      detail = std::move(what);
  }
};

// Walks the index at `pos`: the documents in key order, counted.
int32_t WalkIndex(TDataCursor& cursor, uint8_t pos, std::vector<uint8_t>& record) {
  cursor.SetIndexPos(pos);
  cursor.SetToBegin();
  int32_t count = 0;
  while (cursor.GetNextRecord(record.data()) == 0)
    ++count;
  return count;
}

// Opens a table of Doc and Qtde and checks that both indexes walk over exactly its records and that
// its primary order holds 1..n with their quantities; answers n (-1 when it fails to open).
int32_t CheckDocTable(TDataDirectory& directory, const std::string& name, TCheck& check) {
  try {
    TDataCursor table(directory);
    table.SetTableName(name);
    table.OpenCursor();
    std::vector<uint8_t> record(table.RecordSize());
    const int32_t total = table.TotalRecordCount();
    table.SetIndexPos(kPrimaryIndexPos);
    table.SetToBegin();
    for (int32_t expected = 1; table.GetNextRecord(record.data()) == 0; ++expected) {
      const int32_t doc = GetInt(table, kDocField, record.data());
      if (doc != expected || GetInt(table, kQtdeField, record.data()) != Quantity(doc)) {
        check.Fail(check.indexWrong, name + ": record " + std::to_string(doc) + " where " +
                                         std::to_string(expected) + " belongs");
        break;
      }
    }
    if (WalkIndex(table, kPrimaryIndexPos, record) != total || WalkIndex(table, 1, record) != total)
      check.Fail(check.indexWrong, name + ": an index does not hold every record");
    return total;
  } catch (const EQORVANEngineError& error) {
    check.Fail(check.openFailed, name + ": " + error.what());
    return -1;
  }
}

// The created tables from `from` on (those before were checked after an earlier kill, and nobody
// writes them again) and the files of created tables left without their data file.
void CheckCreatedTables(const std::string& folder, TDataDirectory& directory, int32_t from, TCheck& check) {
  const std::vector<int32_t> tables = CreatedTables(folder);
  check.createdTables = static_cast<int32_t>(tables.size());
  for (const int32_t number : tables) {
    if (number < from)
      continue;
    const int32_t records = CheckDocTable(directory, kCreatedPrefix + std::to_string(number), check);
    if (records >= 0 && records != 0 && records != kCreatedRecords)
      check.Fail(check.halfApplied,
                 "criada_" + std::to_string(number) + " holds " + std::to_string(records) + " records");
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    for (const char* extension : {".idx", ".blb"}) {
      const int32_t number = CreatedNumber(name, extension);
      if (number != 0 && !fs::exists(folder + kCreatedPrefix + std::to_string(number) + ".dat"))
        check.Fail(check.openFailed, name + " lies without its data file");
    }
  }
  const int32_t acked = LastAcknowledged(folder + "acks_criadas");
  if (acked > 0 && !std::binary_search(tables.begin(), tables.end(), acked))
    check.Fail(check.lostAck, "table " + std::to_string(acked) + " acknowledged but missing");
}

TCheck Check(const std::string& folder, int32_t createdFrom) {
  TCheck check;
  try {
    TDataSession session;
    TDataDirectory* directory = session.OpenDataDirectory("kill", folder);
    check.exclusiveRecords = CheckDocTable(*directory, kExclusiveTable, check);
    if (LastAcknowledged(folder + "acks_exclusivo") > check.exclusiveRecords)
      check.Fail(check.lostAck, "acknowledged exclusive records missing");
    CheckCreatedTables(folder, *directory, createdFrom, check);
  } catch (const EQORVANEngineError& error) {
    check.Fail(check.openFailed, error.what());
  }
  try {
    TDataSession session;
    TDataDirectory* directory = session.OpenDataDirectory("kill", folder);
    TDataCursor movimento(*directory), saldo(*directory);
    movimento.SetTableName("movimento");
    movimento.OpenCursor();
    saldo.SetTableName("saldo");
    saldo.OpenCursor();
    std::vector<uint8_t> record(movimento.RecordSize()), balance(saldo.RecordSize());
    const int32_t total = movimento.TotalRecordCount();
    check.documents = total;
    int64_t sum = 0;
    movimento.SetIndexPos(kPrimaryIndexPos);
    movimento.SetToBegin();
    for (int32_t expected = 1; movimento.GetNextRecord(record.data()) == 0; ++expected) {
      const int32_t doc = GetInt(movimento, kDocField, record.data());
      if (doc != expected || GetInt(movimento, kQtdeField, record.data()) != Quantity(doc)) {
        check.Fail(check.indexWrong,
                   "document " + std::to_string(doc) + " where " + std::to_string(expected) + " belongs");
        break;
      }
      sum += Quantity(doc);
    }
    if (WalkIndex(movimento, kPrimaryIndexPos, record) != total || WalkIndex(movimento, 1, record) != total)
      check.Fail(check.indexWrong, "an index does not hold every record");
    saldo.SetToBegin();
    if (saldo.GetNextRecord(balance.data()) != 0 || GetInt(saldo, kTotalField, balance.data()) != sum)
      check.Fail(check.halfApplied, "balance differs from the movements");
  } catch (const EQORVANEngineError& error) {
    check.Fail(check.openFailed, error.what());
    return check;
  }
  const int32_t acked = LastAcknowledged(folder + "acks");
  if (acked > check.documents)
    check.Fail(check.lostAck, "document " + std::to_string(acked) + " acknowledged but missing");
  return check;
}

bool ParseInt(const char* text, int32_t& value) {
  const char* end = text + std::strlen(text);
  const auto [ptr, error] = std::from_chars(text, end, value);
  return error == std::errc() && ptr == end && value >= 0;
}

int Run(int argc, char** argv) {
  int32_t kills = 1000, maxDelay = 60, cacheBytes = 0;
  std::string folder;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    bool ok = true;
    if (name == "--kills")
      ok = ParseInt(argv[i + 1], kills);
    else if (name == "--max-delay-ms")
      ok = ParseInt(argv[i + 1], maxDelay) && maxDelay > 0;
    else if (name == "--cache-bytes")
      ok = ParseInt(argv[i + 1], cacheBytes);
    else if (name == "--dir")
      folder = argv[i + 1];
    else
      ok = false;
    if (!ok) {
      std::cerr
          << "usage: qorvan_kill_test [--kills N] [--max-delay-ms M] [--cache-bytes B] [--dir FOLDER]\n";
      return EXIT_FAILURE;
    }
  }
  bool temporary = false;
  if (folder.empty()) {
    std::string pattern = (fs::temp_directory_path() / "qorvan_kill.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      return EXIT_FAILURE;
    folder = pattern;
    temporary = true;
  }
  if (folder.back() != '/')
    folder += '/';
  fs::create_directories(folder);
  CreateTables(folder);
  std::cout << "killing a poster of documents, an exclusive writer and a creator of tables " << kills
            << " times (delays up to " << maxDelay << " ms"
            << (cacheBytes > 0 ? ", caches of " + std::to_string(cacheBytes) + " bytes" : "") << "), folder "
            << folder << std::endl;

  // Each writer gets this folder as its TMPDIR: a killed writer cannot remove its own private
  // temporary folder, so the test removes them all with this one when it ends.
  std::string writerTemp = (fs::temp_directory_path() / "qorvan_kill_tmp.XXXXXX").string();
  if (!mkdtemp(writerTemp.data()))
    return EXIT_FAILURE;
  // Built before the forks: between fork and exec the child may only call async-signal-safe functions.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (std::string_view(*variable).rfind("TMPDIR=", 0) != 0)
      variables.emplace_back(*variable);
  variables.push_back("TMPDIR=" + writerTemp);
  std::vector<char*> writerEnvironment;
  for (std::string& variable : variables)
    writerEnvironment.push_back(variable.data());
  writerEnvironment.push_back(nullptr);
  const std::string cache = std::to_string(cacheBytes);
  char* writerArguments[] = {const_cast<char*>("qorvan_kill_test"), const_cast<char*>("--writer"),
                             folder.data(), const_cast<char*>(cache.c_str()), nullptr};
  char* exclusiveArguments[] = {const_cast<char*>("qorvan_kill_test"), const_cast<char*>("--exclusive"),
                                folder.data(), nullptr};
  char* creatorArguments[] = {const_cast<char*>("qorvan_kill_test"), const_cast<char*>("--creator"),
                              folder.data(), nullptr};
  char** const children[] = {writerArguments, exclusiveArguments, creatorArguments};

  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> delay(1, maxDelay);
  int hotJournals = 0, halfApplied = 0, openFailed = 0, indexWrong = 0, lostAcks = 0;
  TCheck last;
  int32_t createdFrom = 1;
  for (int32_t kill = 1; kill <= kills; ++kill) {
    // Each writer dies at its own moment.
    pid_t pids[3];
    int delays[3];
    for (int i = 0; i < 3; ++i) {
      delays[i] = delay(random);
      pids[i] = fork();
      if (pids[i] < 0)
        return EXIT_FAILURE;
      if (pids[i] == 0) {
        execve("/proc/self/exe", children[i], writerEnvironment.data());
        std::_Exit(5);
      }
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i : {0, 1, 2}) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(delays[i]));
      ::kill(pids[i], SIGKILL);
    }
    for (pid_t pid : pids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    if (JournalFileHot(folder + kJournalFileName))
      ++hotJournals;
    last = Check(folder, createdFrom);
    openFailed += last.openFailed;
    halfApplied += last.halfApplied;
    indexWrong += last.indexWrong;
    lostAcks += last.lostAck;
    // The tables there now are never written again: the next creator starts after the last one.
    const std::vector<int32_t> created = CreatedTables(folder);
    createdFrom = created.empty() ? 1 : created.back() + 1;
    if (!last.detail.empty())
      std::cout << "kill " << kill << ": " << last.detail << std::endl;
  }
  std::cout << kills << " kills: " << last.documents << " documents committed, " << last.exclusiveRecords
            << " records in the exclusive table, " << last.createdTables << " tables created; " << hotJournals
            << " hot journals rolled back, " << halfApplied << " half-applied documents or tables, "
            << openFailed << " tables that failed to open, " << indexWrong << " indexes that missed records, "
            << lostAcks << " acknowledged documents, records or tables lost" << std::endl;
  if (temporary)
    fs::remove_all(folder);
  std::error_code ignored;
  fs::remove_all(writerTemp, ignored);
  return halfApplied + openFailed + indexWrong + lostAcks == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace
} // namespace qorvan::bench

int main(int argc, char** argv) {
  // A writer that fails (a lock another writer holds too long) just ends: the next round starts anew.
  if (argc >= 3) {
    const std::string mode = argv[1];
    if (mode == "--writer" || mode == "--exclusive" || mode == "--creator") {
      try {
        if (mode == "--writer" && argc == 4)
          qorvan::bench::Writer(argv[2], std::atoi(argv[3]));
        if (mode == "--exclusive")
          qorvan::bench::ExclusiveWriter(argv[2]);
        if (mode == "--creator")
          qorvan::bench::Creator(argv[2]);
      } catch (...) {
      }
      std::_Exit(6);
    }
  }
  try {
    return qorvan::bench::Run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "qorvan_kill_test: " << error.what() << std::endl;
    return EXIT_FAILURE;
  }
}
