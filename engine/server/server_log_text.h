#pragma once

// Log texts carry what peers send (user names, process texts, addresses, values quoted in error
// messages). Before such text reaches a log line its control characters are written as "\xNN", so a
// peer can neither start a line of its own nor send escape sequences to a terminal that shows the log.

#include <string>
#include <string_view>

namespace qorvan {

// The text with every byte below 32, DEL and the five bytes CP1252 leaves undefined (read as C1
// controls) written as "\x" and two upper-case hex digits; every other byte is kept.
std::string EscapeLogText(std::string_view text);

} // namespace qorvan
