/*
 * Keeps one process-wide server factory behind a mutex, so it can be registered and fetched from
 * different threads.
 */
#include "engine/core/data_server.h"

#include <mutex>

namespace qorvan {
namespace {

struct TFactorySlot {
  std::mutex Lock;
  TDataServerFactory Factory;
};

TFactorySlot& Slot() {
  static TFactorySlot slot;
  return slot;
}

} // namespace

void RegisterDataServerFactory(TDataServerFactory factory) {
  std::lock_guard lock(Slot().Lock);
  Slot().Factory = std::move(factory);
}

TDataServerFactory DataServerFactory() {
  std::lock_guard lock(Slot().Lock);
  // Returns a copy, so the caller runs the factory without holding the lock.
  return Slot().Factory;
}

} // namespace qorvan
