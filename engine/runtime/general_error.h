#pragma once

// The engine's general exception: a failure of a runtime-library routine that has no engine error code,
// carrying only its message (for example a handle table that is full). Callers that report engine codes
// map it like any other non-engine exception.

#include <stdexcept>

namespace qorvan {

class EGeneralError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace qorvan
