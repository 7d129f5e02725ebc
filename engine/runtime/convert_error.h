#pragma once

// The conversion error of the runtime library: raised by the text readers of numbers, dates, times and
// booleans with a message that names the text ("'abc' is not a valid integer value"). Callers that
// only test a text catch it.

#include <stdexcept>
#include <string>
#include <string_view>

namespace qorvan {

class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Raises EConvertError with `format`, its first %s replaced by `text`.
[[noreturn]] void RaiseConvertError(std::string_view format, std::string_view text);

} // namespace qorvan
