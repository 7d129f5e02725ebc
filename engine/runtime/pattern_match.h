#pragma once

// The engine's two pattern languages: SQL LIKE (% any run, _ one character, an optional escape
// character) and the wildcard masks of rights lists and file lists (* any run, or % and _ in SQL mode).
// Both match in time bounded by text length x pattern length and use no recursion, so long inputs
// cannot exhaust the stack. Stateless and thread-safe.

#include <cstdint>
#include <string_view>

namespace qorvan {

// SQL LIKE. Characters compare with CompareMBChar under the locale (with a locale, marks are ignored
// and case counts; locale 0 compares bytes). `escape` 0 means no escape character; an escaped
// character matches itself literally.
bool MatchLikePattern(uint32_t localeID, std::string_view text, std::string_view pattern, char escape = 0);

// Wildcard mask. The run wildcard is * normally and % in SQL mode; _ matches one character only in SQL
// mode. Characters compare with or without case (CP1252 case mapping). `escape` 0 means none; an
// escape character followed by another character matches that character literally.
bool MatchWildcardMask(std::string_view text, std::string_view mask, bool sqlMode, bool caseSensitive,
                       char escape = 0);

} // namespace qorvan
