// A remote cursor's filters: kept on the server, mirrored here by handle, level and activity; the
// callback filters answered here when the server asks.

#include "engine/core/remote_frame.h"
#include "engine/expr/packed_exp_tokens.h"
#include "engine/tables/filter_optimiser.h"
#include "engine/tables/remote_cursor.h"
#include "engine/tables/remote_cursor_request.h"

#include <algorithm>

namespace qorvan {

namespace remote_cursor_filters {

// Servers before 4.11 read one more value before CalculateCosts; from 4.06 an activation replies its
// time; from 4.40 a filter question names the cursor.
constexpr int64_t kVersionNoSpareFilterValue = 41100;
constexpr int64_t kVersionFilterExecutionTime = 40600;
constexpr int64_t kVersionFilterCursorHandle = 44000;

void PackCosts(TFrameBuilder& body, int64_t serverVersion, bool useExisting, bool calculateCosts) {
  body.PackBool(useExisting);
  if (serverVersion < kVersionNoSpareFilterValue)
    body.PackByte(0);
  body.PackBool(calculateCosts);
}

} // namespace remote_cursor_filters

void TRemoteCursor::ListFilter(TRemoteFilter filter) {
  // As the server orders them: a filter without UseExisting goes before the first one with it.
  auto place = FFilters.end();
  if (!filter.UseExisting)
    place =
        std::find_if(FFilters.begin(), FFilters.end(), [](const TRemoteFilter& f) { return f.UseExisting; });
  FFilters.insert(place, std::move(filter));
}

int32_t TRemoteCursor::AddExpressionFilter(const TExpToken& tree, bool useExisting, bool calculateCosts) {
  TCursorRequest request(*this, cursor_request::kAddExpressionFilter);
  const int64_t version = request.Client().RemoteEngineVersion;
  const std::vector<uint8_t> packed = PackExpTokens(&tree, UsesOldTokenNumbering(version));
  TFrameBuilder& body = request.Body();
  body.PackInt32(static_cast<int32_t>(packed.size()));
  body.Pack(packed.data(), packed.size());
  body.PackBool(true); // FreeTokens: the server's copy belongs to its filter
  remote_cursor_filters::PackCosts(body, version, useExisting, calculateCosts);
  TFrameReader& reply = request.Run(false);
  TRemoteFilter filter;
  filter.Handle = reply.Int32();
  const uint8_t level = reply.Byte();
  filter.Level = level <= olFull ? static_cast<TOptimizeLevel>(level) : olNone;
  filter.UseExisting = useExisting;
  if (filter.Handle != 0)
    ListFilter(std::move(filter));
  return filter.Handle;
}

int32_t TRemoteCursor::AddCallbackFilter(TClientData* clientData, pFilterFunction callback, bool useExisting,
                                         bool calculateCosts) {
  TCursorRequest request(*this, cursor_request::kAddCallbackFilter);
  remote_cursor_filters::PackCosts(request.Body(), request.Client().RemoteEngineVersion, useExisting,
                                   calculateCosts);
  TRemoteFilter filter;
  filter.Handle = request.Run(false).Int32();
  filter.UseExisting = useExisting;
  filter.ClientData = clientData;
  filter.Callback = std::move(callback);
  const int32_t handle = filter.Handle;
  if (handle != 0)
    ListFilter(std::move(filter));
  return handle;
}

void TRemoteCursor::DropFilter(int32_t filterHandle) {
  TCursorRequest request(*this, cursor_request::kDropFilter);
  PackPosition(request.Body());
  request.Body().PackInt32(filterHandle);
  ReadCursorInfo(request.Run(false));
  std::erase_if(FFilters, [filterHandle](const TRemoteFilter& f) {
    return filterHandle == 0 || f.Handle == filterHandle;
  });
}

void TRemoteCursor::ActivateFilter(int32_t filterHandle) {
  TCursorRequest request(*this, cursor_request::kActivateFilter);
  PackPosition(request.Body());
  request.Body().PackInt32(filterHandle);
  const int64_t version = request.Client().RemoteEngineVersion;
  // Active before the request: the server asks about a callback filter's records while activating it.
  std::vector<bool> wasActive;
  for (TRemoteFilter& filter : FFilters) {
    wasActive.push_back(filter.Active);
    if (filterHandle == 0 || filter.Handle == filterHandle)
      filter.Active = true;
  }
  try {
    TFrameReader& reply = request.Run(true);
    FCursor.FFilterExecutionTime =
        version >= remote_cursor_filters::kVersionFilterExecutionTime ? reply.Double() : 0.0;
    ReadCursorInfo(reply);
  } catch (...) {
    for (size_t i = 0; i < FFilters.size() && i < wasActive.size(); ++i)
      FFilters[i].Active = wasActive[i];
    throw;
  }
}

void TRemoteCursor::DeactivateFilter(int32_t filterHandle) {
  TCursorRequest request(*this, cursor_request::kDeactivateFilter);
  PackPosition(request.Body());
  request.Body().PackInt32(filterHandle);
  ReadCursorInfo(request.Run(true));
  for (TRemoteFilter& filter : FFilters)
    if (filterHandle == 0 || filter.Handle == filterHandle)
      filter.Active = false;
}

TOptimizeLevel TRemoteCursor::FilterOptimizeLevel() const {
  if (FFilters.empty())
    return olNone;
  TOptimizeLevel level = FFilters.front().Level;
  for (size_t i = 1; i < FFilters.size(); ++i)
    level = TFilterOptimiser::EvaluateAndOptimizeLevels(level, FFilters[i].Level);
  return level;
}

void TRemoteCursor::AnswerFilterCallback(TFrameReader& reply, TRemoteClient& client) {
  bool passes = false;
  try {
    const std::string_view record = reply.Next();
    const int32_t recordNumber = reply.Int32();
    bool ours = true;
    if (client.RemoteEngineVersion >= remote_cursor_filters::kVersionFilterCursorHandle)
      ours = reply.Int32() == FCursor.RemoteID();
    // The record must be one of this cursor's; a question about anything else is answered no.
    if (ours && record.size() == FCursor.RecordSize()) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
      passes = true;
      for (TRemoteFilter& filter : FFilters)
        if (filter.Active && filter.Callback)
          passes = passes && filter.Callback(filter.ClientData, FCursor, static_cast<uint16_t>(record.size()),
                                             bytes, recordNumber);
    }
  } catch (...) {
    // A question that cannot be read, or a filter function that fails, rejects the record: the
    // server waits for an answer in any case.
    passes = false;
  }
  client.BeginPack(request::kCallbackResponse).PackBool(passes);
  client.EndPack();
  client.Send();
}

} // namespace qorvan
