#pragma once

// The silent abort: an exception that ends an operation the user chose to stop. Callers that show
// errors show nothing for it.

#include <exception>

namespace qorvan {

class EAbort : public std::exception {
public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

} // namespace qorvan
