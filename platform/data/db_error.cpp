/*
 * Builds the texts of database errors and throws them. The formatting variant first fills in its
 * argument, then hands the result to the plain one, which adds the component's name.
 */
#include "platform/data/db_error.h"

#include "platform/data/component.h"

namespace platform {

EUpdateError::EUpdateError(const std::string& message, std::string context, int errorCode, int previousError,
                           std::exception_ptr original)
    : EDatabaseError(message), FContext(std::move(context)), FErrorCode(errorCode),
      FPreviousError(previousError), FOriginal(std::move(original)) {
}

void Abort() {
  throw EAbort();
}

std::string FormatMessage(std::string_view format, std::string_view argument) {
  std::string text(format);
  // Only the first %s is filled: "Field '%s' not found" with ID gives "Field 'ID' not found". A
  // format without %s comes back unchanged.
  size_t at = text.find("%s");
  if (at != std::string::npos) {
    text.replace(at, 2, argument);
  }
  return text;
}

void DatabaseError(std::string_view message, const TComponent* component) {
  if (component != nullptr && !component->Name().empty()) {
    throw EDatabaseError(component->Name() + ": " + std::string(message));
  }
  throw EDatabaseError(std::string(message));
}

void DatabaseErrorFmt(std::string_view format, std::string_view argument, const TComponent* component) {
  DatabaseError(FormatMessage(format, argument), component);
}

} // namespace platform
