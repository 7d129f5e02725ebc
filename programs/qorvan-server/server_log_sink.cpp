/*
 * Turns each server log record into one line of UTF-8 text, writes it to a file or standard error,
 * and keeps the newest records in memory. Once Install has hooked the sink to the engine, a record
 * arrives in Write, which formats, flushes and stores it under one lock; Count and Record read the
 * same ring under that lock. The callbacks hold a plain pointer to the sink, so it must stay alive
 * while the engine can call them.
 */
#include "server_log_sink.h"

#include "engine/core/data_engine.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/date_time.h"
#include "engine/server/server_log_text.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace qorvan {

namespace {

// A field's value as the line shows it: in UTF-8, control characters escaped, and in double quotes when
// it holds a blank or '=' (a quote inside is written "\x22"), so a value never reads as another field.
std::string FieldValue(const std::string& value) {
  std::string text = Cp1252ToUtf8(EscapeLogText(value));
  // A value like a b comes out as "a b" and a"b as "a\x22b"; anything without blank, quote or '='
  // stays bare.
  if (text.find_first_of(" \"=") == std::string::npos)
    return text;
  std::string quoted = "\"";
  for (char c : text)
    quoted += c == '"' ? std::string("\\x22") : std::string(1, c);
  return quoted + "\"";
}

} // namespace

TServerLogSink::TServerLogSink(const std::string& path, size_t ringSize) : FRingSize(ringSize) {
  if (path.empty()) {
    // FOwnsFile stays false here, so the destructor leaves standard error open.
    FFile = stderr;
    return;
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd < 0 || !(FFile = ::fdopen(fd, "a"))) {
    // Saved before close, which may overwrite errno. The destructor does not run when a
    // constructor throws, so the descriptor is closed here.
    int error = errno;
    if (fd >= 0)
      ::close(fd);
    throw std::runtime_error("Cannot open the log file " + path + ": " + std::strerror(error));
  }
  FOwnsFile = true;
}

TServerLogSink::~TServerLogSink() {
  if (FOwnsFile)
    std::fclose(FFile);
}

std::string TServerLogSink::FormatLine(const TDataLogRecord& record) {
  static const char* const categories[] = {"INFO", "WARNING", "ERROR"};
  int32_t days = static_cast<int32_t>(std::floor(record.DateTime));
  // The fraction of the day in milliseconds: 0.75 gives 64800000, shown as 18:00:00.
  int64_t ms = std::llround((record.DateTime - days) * 86400000.0);
  int32_t year = 1899, month = 12, day = 30;
  DecodeDate(record.DateTime, year, month, day);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02lld:%02lld:%02lld", year, month, day,
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60));
  // The server escapes what peers send already; the file gets it again in case a record came another way.
  std::string line = std::string(stamp) + " [" + (record.Category < 3 ? categories[record.Category] : "?") +
                     "] " + Cp1252ToUtf8(EscapeLogText(record.Text));
  if (!record.ClientAddress.empty())
    line += " address=" + FieldValue(record.ClientAddress);
  if (!record.ClientUser.empty())
    line += " user=" + FieldValue(record.ClientUser);
  if (record.ClientSession != 0)
    line += " session=" + std::to_string(record.ClientSession);
  if (!record.ClientRequestName.empty() && record.ClientThread != 0)
    line += " request=" + record.ClientRequestName;
  return line;
}

void TServerLogSink::Write(const TDataLogRecord& record) {
  std::lock_guard guard(FLock);
  // FormatLine is static and takes no lock; calling Count or Record here would deadlock, as the
  // mutex is not recursive.
  std::string line = FormatLine(record) + "\n";
  std::fwrite(line.data(), 1, line.size(), FFile);
  std::fflush(FFile);
  FRing.push_back(record);
  // Trimming after the push means a ring size of 0 keeps nothing.
  while (FRing.size() > FRingSize)
    FRing.pop_front();
}

int32_t TServerLogSink::Count() const {
  std::lock_guard guard(FLock);
  return static_cast<int32_t>(FRing.size());
}

TDataLogRecord TServerLogSink::Record(int32_t number) const {
  std::lock_guard guard(FLock);
  if (number < 1 || static_cast<size_t>(number) > FRing.size())
    return {};
  // Once the ring is full, every write shifts the numbers: what was record 2 becomes record 1.
  return FRing[static_cast<size_t>(number - 1)];
}

void TServerLogSink::Install() {
  TServerEventHooks& hooks = DataEngine().ServerHooks();
  hooks.SetServerLogEventCallback([this](const TDataLogRecord& record) { Write(record); });
  hooks.SetServerLogCountCallback([this](int32_t& count) { count = Count(); });
  hooks.SetServerLogRecordCallback(
      [this](int32_t number, TDataLogRecord& record) { record = Record(number); });
}

} // namespace qorvan
