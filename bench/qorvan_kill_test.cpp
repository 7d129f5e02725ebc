// Kills a process that posts documents at random moments, over and over, and checks the tables after
// each kill. A document appends its movement to "movimento" (indexed on Doc and on Qtde) and adds it to
// the one balance record of "saldo", in one transaction committed with a forced flush; the writer
// acknowledges a document (appends its number to a file) once its commit returned.
//
// After every kill a fresh session opens the folder (rolling back what the dead writer left half
// done) and checks: both tables open; every index of "movimento" walks over exactly its records; the
// documents are 1..n; the balance equals the sum of the movements (else the document is half applied);
// every acknowledged document is there. Prints the counts; fails when any check failed.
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
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

void CreateTables(const std::string& folder) {
  InstallSharedIndexFile();
  TDataSession session;
  TDataDirectory* directory = session.OpenDataDirectory("kill", folder);
  {
    TNewTableOptions options;
    std::vector<TFieldDefinition> fields{Field(kDocField, "Doc"), Field(kQtdeField, "Qtde")};
    TIndexDefinitions indexes{};
    indexes[0].KeyFields[0] = kDocField;
    indexes[1].IndexName = "ByQtde";
    indexes[1].KeyFields[0] = kQtdeField;
    CreateTableInDirectory(*directory, "movimento", options, fields, 1, indexes, TCreateTableOptions{},
                           false);
  }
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
  saldo.FlushBuffers(true, false, false, false, false);
}

int32_t GetInt(TDataCursor& cursor, uint16_t field, const uint8_t* record) {
  uint8_t value[4];
  bool blank = true;
  cursor.GetField(field, record, value, blank);
  return blank ? 0 : GetInt32(value);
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
  int32_t documents = 0;
  bool openFailed = false, halfApplied = false, indexWrong = false, lostAck = false;
  std::string detail;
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

TCheck Check(const std::string& folder) {
  TCheck check;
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
        check.indexWrong = true;
        check.detail = "document " + std::to_string(doc) + " where " + std::to_string(expected) + " belongs";
        break;
      }
      sum += Quantity(doc);
    }
    if (WalkIndex(movimento, kPrimaryIndexPos, record) != total || WalkIndex(movimento, 1, record) != total) {
      check.indexWrong = true;
      check.detail = "an index does not hold every record";
    }
    saldo.SetToBegin();
    if (saldo.GetNextRecord(balance.data()) != 0 || GetInt(saldo, kTotalField, balance.data()) != sum) {
      check.halfApplied = true;
      check.detail = "balance differs from the movements";
    }
  } catch (const EQORVANEngineError& error) {
    check.openFailed = true;
    check.detail = error.what();
    return check;
  }
  std::ifstream acks(folder + "acks");
  int32_t acked = 0;
  for (int32_t number; acks >> number;)
    acked = std::max(acked, number);
  if (acked > check.documents) {
    check.lostAck = true;
    check.detail = "document " + std::to_string(acked) + " acknowledged but missing";
  }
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
  std::cout << "killing a writer of two-table documents " << kills << " times (delays up to " << maxDelay
            << " ms" << (cacheBytes > 0 ? ", caches of " + std::to_string(cacheBytes) + " bytes" : "")
            << "), folder " << folder << std::endl;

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

  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> delay(1, maxDelay);
  int hotJournals = 0, halfApplied = 0, openFailed = 0, indexWrong = 0, lostAcks = 0;
  int32_t documents = 0;
  for (int32_t kill = 1; kill <= kills; ++kill) {
    const pid_t child = fork();
    if (child < 0)
      return EXIT_FAILURE;
    if (child == 0) {
      execve("/proc/self/exe", writerArguments, writerEnvironment.data());
      std::_Exit(5);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (JournalFileHot(folder + kJournalFileName))
      ++hotJournals;
    const TCheck check = Check(folder);
    documents = check.documents;
    openFailed += check.openFailed;
    halfApplied += check.halfApplied;
    indexWrong += check.indexWrong;
    lostAcks += check.lostAck;
    if (!check.detail.empty())
      std::cout << "kill " << kill << ": " << check.detail << std::endl;
  }
  std::cout << kills << " kills, " << documents << " documents committed, " << hotJournals
            << " hot journals rolled back, " << halfApplied << " half-applied documents, " << openFailed
            << " tables that failed to open, " << indexWrong << " indexes that missed records, " << lostAcks
            << " acknowledged documents lost" << std::endl;
  if (temporary)
    fs::remove_all(folder);
  std::error_code ignored;
  fs::remove_all(writerTemp, ignored);
  return halfApplied + openFailed + indexWrong + lostAcks == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace
} // namespace qorvan::bench

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::string(argv[1]) == "--writer")
      qorvan::bench::Writer(argv[2], std::atoi(argv[3]));
    return qorvan::bench::Run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "qorvan_kill_test: " << error.what() << std::endl;
    return EXIT_FAILURE;
  }
}
