#pragma once

// Hooks the user interface fills: the handler that shows an exception which must not leave a record
// operation, and the password and login dialogs a connection asks for. Process-wide; set once at
// start-up, read from the UI thread.

#include <exception>
#include <functional>
#include <string>

namespace platform {

using TExceptionHandler = std::function<void(std::exception_ptr)>;
// Asks for a password; false when the user cancelled.
using TPasswordDialog = std::function<bool(const std::string& prompt, std::string& password)>;
// Asks for a user name and password; false when the user cancelled.
using TLoginDialog =
    std::function<bool(const std::string& database, std::string& userName, std::string& password)>;

void SetExceptionHandler(TExceptionHandler handler);
void SetPasswordDialog(TPasswordDialog dialog);
void SetLoginDialog(TLoginDialog dialog);

// Shows the exception through the handler; without a handler it is raised again. EAbort is never shown.
void HandleException(std::exception_ptr error);
// Without a dialog the answer is "cancelled".
bool PasswordDialog(const std::string& prompt, std::string& password);
bool LoginDialog(const std::string& database, std::string& userName, std::string& password);

} // namespace platform
