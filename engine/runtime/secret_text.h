#pragma once

// A password or key held in memory. It has no stream operator and no implicit conversion, so it cannot
// end up in a log line, an error text or a trace by accident; code that needs the bytes (to derive a
// key) asks for them explicitly with Reveal().

#include <string>
#include <utility>

namespace qorvan {

class TSecretText {
public:
  TSecretText() = default;
  explicit TSecretText(std::string value) : FValue(std::move(value)) {}

  const std::string& Reveal() const { return FValue; }
  bool IsEmpty() const { return FValue.empty(); }
  bool operator==(const TSecretText& other) const = default;

private:
  std::string FValue;
};

} // namespace qorvan
