#pragma once

// How a scheduled event's settings and the server settings travel in administration requests and
// replies, written and read by both ends through these. The records of either end (the server's
// configuration values, a client's remote values) share their member names.
//
// Event: description, run type (1), start date, end date, start time, end time (8 each), interval
// (2), the seven weekday flags (7, Sunday first), day of month (1), day of week (1), the twelve month
// flags (12, January first).
// Settings: deny logins (1), maximum connections, time-out, dead-session interval, dead-session
// expiry, maximum dead sessions (2 each), temporary folder, admitted and blocked address lists.

#include "engine/core/remote_frame.h"
#include "engine/core/remote_text_lists.h"

namespace qorvan {

template <typename Event> void PackEventValues(TFrameBuilder& builder, const Event& values) {
  builder.PackString(values.Description);
  builder.PackByte(values.RunType);
  builder.PackDouble(values.StartDate);
  builder.PackDouble(values.EndDate);
  builder.PackDouble(values.StartTime);
  builder.PackDouble(values.EndTime);
  builder.PackWord(values.Interval);
  PackFlagValue(builder, values.Days);
  builder.PackByte(values.DayOfMonth);
  builder.PackByte(values.DayOfWeek);
  PackFlagValue(builder, values.Months);
}

template <typename Event> void ReadEventValues(TFrameReader& reader, Event& values) {
  values.Description = reader.String();
  values.RunType = reader.Byte();
  values.StartDate = reader.Double();
  values.EndDate = reader.Double();
  values.StartTime = reader.Double();
  values.EndTime = reader.Double();
  values.Interval = reader.Word();
  ReadFlagValue(reader, values.Days);
  values.DayOfMonth = reader.Byte();
  values.DayOfWeek = reader.Byte();
  ReadFlagValue(reader, values.Months);
}

template <typename Config> void PackConfigValues(TFrameBuilder& builder, const Config& values) {
  builder.PackBool(values.DenyLogins);
  builder.PackWord(values.MaxConnections);
  builder.PackWord(values.Timeout);
  builder.PackWord(values.DeadSessionInterval);
  builder.PackWord(values.DeadSessionExpires);
  builder.PackWord(values.MaxDeadSessions);
  builder.PackString(values.TemporaryDirectory);
  PackTextList(builder, values.AuthorizedAddresses);
  PackTextList(builder, values.BlockedAddresses);
}

// The address lists are appended to.
template <typename Config> void ReadConfigValues(TFrameReader& reader, Config& values) {
  values.DenyLogins = reader.Bool();
  values.MaxConnections = reader.Word();
  values.Timeout = reader.Word();
  values.DeadSessionInterval = reader.Word();
  values.DeadSessionExpires = reader.Word();
  values.MaxDeadSessions = reader.Word();
  values.TemporaryDirectory = reader.String();
  ReadTextList(reader, values.AuthorizedAddresses);
  ReadTextList(reader, values.BlockedAddresses);
}

} // namespace qorvan
