#pragma once

// What database directories and their shared table objects need of the session that owns them: the
// session's lock and flush settings, its table passwords and its password callback. The data session
// implements it; tests may supply a small one. Called on the session's thread only.

#include "engine/core/data_file_format.h"

#include <cstdint>
#include <string>

namespace qorvan {

class TDataSession;

class TDataSessionHost {
public:
  virtual ~TDataSessionHost() = default;

  // The session handed to host hooks (transaction triggers); may be null.
  virtual TDataSession* HookSession() { return nullptr; }

  // Tries of a record, table or semaphore lock after the first (n means n + 1 attempts), and the
  // milliseconds between them.
  virtual uint8_t LockRetries() const = 0;
  virtual uint16_t LockWait() const = 0;
  // Force the operating system's buffers out after every write.
  virtual bool ForceBufferFlush() const = 0;
  // Read-lock and re-read instead of trusting update stamps.
  virtual bool StrictChangeDetection() const = 0;

  // Table passwords. Adding an empty or held password does nothing.
  virtual void AddPassword(const std::string& value) = 0;
  virtual bool CheckForPassword(const std::string& value) const = 0;
  // The first held password whose key decrypts `encryptedDigest` to that password's own MD5 digest.
  virtual bool FindPasswordByDigest(const TFileDigest& encryptedDigest, std::string& password) const = 0;
  // Asks the host for a password; true when it added one (the caller tries again).
  virtual bool AskForPassword() = 0;
};

} // namespace qorvan
