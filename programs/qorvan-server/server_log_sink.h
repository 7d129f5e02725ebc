#pragma once

// Where the server's log records go in the qorvan-server program: one text line each to a file (or
// standard error), and the last records in a ring that answers the log count and log record requests.
// Any thread may call; one at a time is served.

#include "engine/core/server_event_hooks.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

namespace qorvan {

class TServerLogSink {
public:
  // An empty path writes to standard error. Raises std::runtime_error when the file cannot be opened.
  TServerLogSink(const std::string& path, size_t ringSize);
  ~TServerLogSink();
  TServerLogSink(const TServerLogSink&) = delete;
  TServerLogSink& operator=(const TServerLogSink&) = delete;

  void Write(const TDataLogRecord& record);
  int32_t Count() const;
  // Numbered from 1, oldest first; a zeroed record outside the ring.
  TDataLogRecord Record(int32_t number) const;
  // Installs the three log hooks on the engine object.
  void Install();

  static std::string FormatLine(const TDataLogRecord& record);

private:
  mutable std::mutex FLock;
  FILE* FFile = nullptr;
  bool FOwnsFile = false;
  size_t FRingSize;
  std::deque<TDataLogRecord> FRing;
};

} // namespace qorvan
