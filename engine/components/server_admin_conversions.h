#pragma once

// Conversions between the component layer's administration values (UTF-8 texts, day of month and
// day of week from 0) and the engine's (8-bit texts, both from 1), for the engine's own server and for
// a remote one alike: the engine's event and settings records share their member names.

#include "engine/components/engine_mappings.h"
#include "engine/components/server_admin_types.h"

#include <string>
#include <vector>

namespace qorvan {

inline std::vector<std::string> ListFromCore(const std::vector<std::string>& list) {
  std::vector<std::string> widened;
  widened.reserve(list.size());
  for (const std::string& text : list)
    widened.push_back(FromCore(text));
  return widened;
}

inline std::vector<std::string> ListToCore(const std::vector<std::string>& list) {
  std::vector<std::string> narrowed;
  narrowed.reserve(list.size());
  for (const std::string& text : list)
    narrowed.push_back(ToCore(text));
  return narrowed;
}

template <typename CoreEvent> CoreEvent EventToCore(const TServerEventSettings& settings) {
  CoreEvent values;
  values.Description = ToCore(settings.Description);
  values.RunType = settings.RunType;
  values.StartDate = settings.StartDate;
  values.EndDate = settings.EndDate;
  values.StartTime = settings.StartTime;
  values.EndTime = settings.EndTime;
  values.Interval = settings.Interval;
  values.Days = settings.Days;
  values.DayOfMonth = static_cast<uint8_t>(settings.DayOfMonth + 1);
  values.DayOfWeek = static_cast<uint8_t>(settings.DayOfWeek + 1);
  values.Months = settings.Months;
  return values;
}

template <typename CoreEvent> TServerEventSettings EventFromCore(const CoreEvent& values) {
  TServerEventSettings settings;
  settings.Description = FromCore(values.Description);
  settings.RunType = values.RunType;
  settings.StartDate = values.StartDate;
  settings.EndDate = values.EndDate;
  settings.StartTime = values.StartTime;
  settings.EndTime = values.EndTime;
  settings.Interval = values.Interval;
  settings.Days = values.Days;
  settings.DayOfMonth = static_cast<uint8_t>(values.DayOfMonth - 1);
  settings.DayOfWeek = static_cast<uint8_t>(values.DayOfWeek - 1);
  settings.Months = values.Months;
  return settings;
}

// The engine's settings records (the server's own and a remote one's) share their member names.
template <typename CoreConfig> CoreConfig ConfigToCore(const TServerConfigSettings& settings) {
  CoreConfig values;
  values.DenyLogins = settings.DenyLogins;
  values.MaxConnections = settings.MaxConnections;
  values.Timeout = settings.ConnectTimeout;
  values.DeadSessionInterval = settings.DeadSessionInterval;
  values.DeadSessionExpires = settings.DeadSessionExpires;
  values.MaxDeadSessions = settings.MaxDeadSessions;
  values.TemporaryDirectory = ToCore(settings.TempDirectory);
  values.AuthorizedAddresses = ListToCore(settings.AuthorizedAddresses);
  values.BlockedAddresses = ListToCore(settings.BlockedAddresses);
  return values;
}

template <typename CoreConfig> TServerConfigSettings ConfigFromCore(const CoreConfig& values) {
  TServerConfigSettings settings;
  settings.DenyLogins = values.DenyLogins;
  settings.MaxConnections = values.MaxConnections;
  settings.ConnectTimeout = values.Timeout;
  settings.DeadSessionInterval = values.DeadSessionInterval;
  settings.DeadSessionExpires = values.DeadSessionExpires;
  settings.MaxDeadSessions = values.MaxDeadSessions;
  settings.TempDirectory = FromCore(values.TemporaryDirectory);
  settings.AuthorizedAddresses = ListFromCore(values.AuthorizedAddresses);
  settings.BlockedAddresses = ListFromCore(values.BlockedAddresses);
  return settings;
}

// The session details of the engine's own server and of a remote one, with their texts in UTF-8.
inline TServerSessionInfo SessionInfoFromCore(const TServerSessionInfo& details) {
  TServerSessionInfo info = details;
  info.UserName = FromCore(details.UserName);
  info.UserAddress = FromCore(details.UserAddress);
  info.LastUserAddress = FromCore(details.LastUserAddress);
  return info;
}

} // namespace qorvan
