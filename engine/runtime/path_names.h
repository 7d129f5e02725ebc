#pragma once

// Routines on file, table and database names. Inside the engine paths are native, with / as the
// delimiter; names from callers may use \ as well (SQL "db\table"), so every routine that looks for a
// delimiter accepts both. The routine names keep the engine's historical "backslash" wording; here a
// "backslash" is either delimiter. Stateless and thread-safe.

#include <string>
#include <string_view>

namespace qorvan {

// The native delimiter "/", the delimiter accepted from callers "\", ":" and ".".
inline std::string PathDelimiter() {
  return "/";
}
inline std::string AltPathDelimiter() {
  return "\\";
}
inline std::string DriveDelimiter() {
  return ":";
}
inline std::string ExtensionDelimiter() {
  return ".";
}

inline bool IsPathDelimiterChar(char c) {
  return c == '/' || c == '\\';
}

// Every / replaced by \ (names written for peers that expect that form).
std::string SlashesToBackslashes(std::string_view text);

// Every \ replaced by / (a caller's name made native).
std::string BackslashesToSlashes(std::string_view text);

// Blanks trimmed; the native delimiter appended unless the path is empty or already ends with one.
std::string AddTrailingBackslash(std::string_view path);

// Blanks trimmed; one delimiter removed at the end / start when present.
std::string RemoveTrailingBackslash(std::string_view text);
std::string RemoveLeadingBackslash(std::string_view text);

// Blanks trimmed; every delimiter removed at the end / start.
std::string RemoveTrailingBackslashes(std::string_view text);
std::string RemoveLeadingBackslashes(std::string_view text);

// Leading, then trailing.
std::string TrimBackslashes(std::string_view text);

// True when two folder paths name one folder: the same text (letter case aside) or the same folder on
// disk reached another way. Folders that cannot be compared count as one, so that a check meant to
// keep a statement off its own tables errs on the safe side.
bool SameFolder(const std::string& first, const std::string& second);

// True when the database or table name is a path: it holds a colon, / or \.
bool IsPathName(std::string_view name);

// The longest table name a database folder holds (without its extension).
inline constexpr size_t kMaxTableNameLength = 60;

// True for a name from outside (a backup file, a peer, a request) that may only name a file inside its
// database folder: not empty, at most maxLength characters, no delimiter, drive colon, NUL or "..".
bool IsPlainTableName(std::string_view name, size_t maxLength = kMaxTableNameLength);

// True when the name, delimiters trimmed, is "Memory" in any case (the in-memory database).
bool IsMemoryDirectory(std::string_view name);

// When a dot comes after the last delimiter: the name cut before that last dot, but only when no
// extension is given or the part from the dot equals the extension (which includes its dot) ignoring
// case; otherwise the name unchanged.
std::string RemoveFileExt(std::string_view name, std::string_view extension = {});

// The trimmed name with its extension replaced by the new one when it equals the old one ignoring case,
// else with the new extension appended.
std::string ChangeOrAddFileExt(std::string_view name, std::string_view oldExtension,
                               std::string_view newExtension);

// The file name part of the path (after the last delimiter), then RemoveFileExt with the extension.
std::string ExtractBaseFileName(std::string_view path, std::string_view extension = {});

} // namespace qorvan
