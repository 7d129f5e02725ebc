/*
 * Keeps three process-wide callbacks in function-local statics behind one mutex. A setter replaces
 * its callback under the lock; a caller copies the callback under the lock and runs the copy after
 * releasing it.
 */
#include "platform/data/hooks.h"

#include "platform/data/db_error.h"

#include <mutex>

namespace platform {

namespace {

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}
TExceptionHandler& ExceptionHook() {
  static TExceptionHandler hook;
  return hook;
}
TPasswordDialog& PasswordHook() {
  static TPasswordDialog hook;
  return hook;
}
TLoginDialog& LoginHook() {
  static TLoginDialog hook;
  return hook;
}

} // namespace

void SetExceptionHandler(TExceptionHandler handler) {
  std::lock_guard<std::mutex> guard(HookLock());
  ExceptionHook() = std::move(handler);
}

void SetPasswordDialog(TPasswordDialog dialog) {
  std::lock_guard<std::mutex> guard(HookLock());
  PasswordHook() = std::move(dialog);
}

void SetLoginDialog(TLoginDialog dialog) {
  std::lock_guard<std::mutex> guard(HookLock());
  LoginHook() = std::move(dialog);
}

void HandleException(std::exception_ptr error) {
  TExceptionHandler handler;
  {
    std::lock_guard<std::mutex> guard(HookLock());
    // Running a copy outside the lock lets the handler itself call a setter, which would otherwise
    // block on this non-recursive mutex.
    handler = ExceptionHook();
  }
  try {
    // Rethrowing is how the type is found out, so the pointer must not be null. The bare throw
    // below passes the same exception on to the caller.
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    return;
  } catch (...) {
    if (!handler) {
      throw;
    }
  }
  handler(error);
}

bool PasswordDialog(IDatabaseSessionPasswords& session) {
  TPasswordDialog dialog;
  {
    std::lock_guard<std::mutex> guard(HookLock());
    dialog = PasswordHook();
  }
  return dialog ? dialog(session) : false;
}

bool LoginDialog(std::string& userName, std::string& password) {
  TLoginDialog dialog;
  {
    std::lock_guard<std::mutex> guard(HookLock());
    dialog = LoginHook();
  }
  return dialog ? dialog(userName, password) : false;
}

} // namespace platform
