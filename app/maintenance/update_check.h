#pragma once

// Whether a newer release of the program exists: reads the update information file from the address in
// the settings file (Quendor9.ini, section ATUALIZA, key Endereco) and compares its version number with
// this release's. It only reports: nothing is downloaded, installed or restarted.
//
// The address must be HTTPS; plain HTTP is accepted only for a loopback host (a local test server).
// The information file is a small text of "key=value" lines; "Versao" gives the release's number,
// e.g. "Versao=20". UI thread only (a local event loop runs while the file is read).

#include <QString>
#include <QUrl>

namespace quendor {

// The version number of this release, as the information file writes it.
inline constexpr int kReleaseNumber = 19;

enum class TUpdateStatus {
  Newer,       // the file names a higher number than this release's
  Same,        // the same number, or a lower one
  Unreachable, // no answer, an error status, a refused address, or a file without a version number
};

struct TUpdateCheckResult {
  TUpdateStatus Status = TUpdateStatus::Unreachable;
  int Version = 0; // the number the file gave (0 when none was read)
};

// The information file's address: the settings' value, else the maker's server.
QUrl UpdateInfoAddress();

// The version number of an information file's text, or 0 when it names none.
int UpdateInfoVersion(const QByteArray& text);

// Reads `address` (at most `timeoutMs` milliseconds) and compares.
TUpdateCheckResult CheckForUpdate(const QUrl& address, int timeoutMs = 15000);

} // namespace quendor
