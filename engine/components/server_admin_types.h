#pragma once

// The values the component layer's server administration hands to its callers, for the engine's own
// server (TQORVANEngineInstance) and for a remote one (TQORVANSession) alike. Texts are UTF-8.

#include "engine/core/server_session_info.h"
#include "engine/runtime/date_time.h"
#include "engine/sql/query_types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qorvan {

// Database rights are bits of TDatabaseRight (engine/sql/query_types.h); the one procedure right is
// bit 0, execute.
enum TProcedureRight : uint8_t { prExecute };
enum TEventRunType : uint8_t { rtOnce, rtHourly, rtDaily, rtWeekly, rtMonthly, rtMinute };

// A scheduled event as the components see it: day of month 0 (the 1st) to 30 (the 31st), then 31 to 35
// for the first to fourth and the last given weekday of the month; day of week 0 (Sunday) to 6.
struct TServerEventSettings {
  std::string Description;
  uint8_t RunType = rtOnce;
  TDateTime StartDate = 0, EndDate = 0, StartTime = 0, EndTime = 0;
  uint16_t Interval = 0;
  std::array<bool, 7> Days{}; // Sunday first
  uint8_t DayOfMonth = 0;
  uint8_t DayOfWeek = 0;
  std::array<bool, 12> Months{}; // January first
};

struct TServerConfigSettings {
  bool DenyLogins = false;
  uint16_t MaxConnections = 0, ConnectTimeout = 0, DeadSessionInterval = 0, DeadSessionExpires = 0,
           MaxDeadSessions = 0;
  std::string TempDirectory;
  std::vector<std::string> AuthorizedAddresses, BlockedAddresses;
};

// A server session is described by the engine's TServerSessionInfo (engine/core/server_session_info.h),
// its texts in UTF-8 at this layer.

} // namespace qorvan
