#pragma once

// Hooks the user interface fills: the handler that shows an exception which must not leave a record
// operation, the password dialog a session opens when a table needs a password, and the log-in
// dialog of a remote session. Process-wide; set once at start-up, read from the UI thread.

#include <exception>
#include <functional>
#include <string>

namespace platform {

// What a password dialog may do with the session that asked: hand it passwords.
class IDatabaseSessionPasswords {
public:
  virtual ~IDatabaseSessionPasswords() = default;
  virtual void AddPassword(const std::string& password) = 0;
  virtual void RemovePassword(const std::string& password) = 0;
  virtual void RemoveAllPasswords() = 0;
};

using TExceptionHandler = std::function<void(std::exception_ptr)>;
// Asks the user for passwords and adds them to the session; false when the user cancelled.
using TPasswordDialog = std::function<bool(IDatabaseSessionPasswords& session)>;
// Asks for the user name and password of a remote log-in (both preset); false when cancelled.
using TLoginDialog = std::function<bool(std::string& userName, std::string& password)>;

void SetExceptionHandler(TExceptionHandler handler);
void SetPasswordDialog(TPasswordDialog dialog);
void SetLoginDialog(TLoginDialog dialog);

// Shows the exception through the handler; without a handler it is raised again. EAbort is never shown.
void HandleException(std::exception_ptr error);
// Without a dialog the answer is "cancelled".
bool PasswordDialog(IDatabaseSessionPasswords& session);
bool LoginDialog(std::string& userName, std::string& password);

} // namespace platform
