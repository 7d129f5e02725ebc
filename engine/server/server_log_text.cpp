/*
 * Rewrites a text byte by byte so that control bytes become visible hex escapes.
 */
#include "engine/server/server_log_text.h"

namespace qorvan {

namespace {

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

} // namespace

std::string EscapeLogText(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    // Made unsigned first, as a negative char would give a wrong table index below.
    auto byte = static_cast<unsigned char>(c);
    if (!IsControl(byte)) {
      escaped += c;
      continue;
    }
    escaped += "\\x";
    // A line feed, byte 10, gives the digits 0 and A.
    escaped += kHex[byte >> 4];
    escaped += kHex[byte & 15];
  }
  return escaped;
}

} // namespace qorvan
