/*
 * Reworks and tests names purely as text, except that SameFolder may also ask the file system. The
 * trimming routines narrow a view and copy it to a new string only at the end, so the caller's
 * text is never changed. Extension handling rests on RemoveFileExt, which ExtractBaseFileName and
 * ChangeOrAddFileExt feed with an already cut or trimmed name. RemoveFileExt itself trims no
 * blanks, nor do IsPathName and IsPlainTableName.
 */
#include "engine/runtime/path_names.h"

#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/text_routines.h"

#include <filesystem>
#include <system_error>

namespace qorvan {
namespace {

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperCaseChar1252(a[i]) != UpperCaseChar1252(b[i]))
      return false;
  return true;
}

size_t LastDelimiter(std::string_view text) {
  return text.find_last_of("/\\");
}

std::string ReplaceChar(std::string_view text, char from, char to) {
  std::string result(text);
  for (char& c : result)
    if (c == from)
      c = to;
  return result;
}

} // namespace

std::string SlashesToBackslashes(std::string_view text) {
  return ReplaceChar(text, '/', '\\');
}

std::string BackslashesToSlashes(std::string_view text) {
  return ReplaceChar(text, '\\', '/');
}

// An empty or blank path stays empty, since a delimiter added to it would name the root. "db\"
// keeps its own ending and gets no second delimiter.
std::string AddTrailingBackslash(std::string_view path) {
  std::string result(TrimBlanks(path));
  if (!result.empty() && !IsPathDelimiterChar(result.back()))
    result += PathDelimiter();
  return result;
}

std::string RemoveTrailingBackslash(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && IsPathDelimiterChar(text.back()))
    text.remove_suffix(1);
  return std::string(text);
}

std::string RemoveLeadingBackslash(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && IsPathDelimiterChar(text.front()))
    text.remove_prefix(1);
  return std::string(text);
}

// Blanks go once, before the loop, so a blank in front of the removed delimiters stays: "db /"
// becomes "db ".
std::string RemoveTrailingBackslashes(std::string_view text) {
  text = TrimBlanks(text);
  while (!text.empty() && IsPathDelimiterChar(text.back()))
    text.remove_suffix(1);
  return std::string(text);
}

std::string RemoveLeadingBackslashes(std::string_view text) {
  text = TrimBlanks(text);
  while (!text.empty() && IsPathDelimiterChar(text.front()))
    text.remove_prefix(1);
  return std::string(text);
}

std::string TrimBackslashes(std::string_view text) {
  return RemoveTrailingBackslashes(RemoveLeadingBackslashes(text));
}

bool IsPathName(std::string_view name) {
  return name.find_first_of(":/\\") != std::string_view::npos;
}

bool IsPlainTableName(std::string_view name, size_t maxLength) {
  // The explicit length 4 keeps the NUL in the searched set; without it the literal would end
  // before that character.
  return !name.empty() && name.size() <= maxLength &&
         name.find_first_of(std::string_view(":/\\\0", 4)) == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

bool IsMemoryDirectory(std::string_view name) {
  return SameTextIgnoringCase(TrimBackslashes(name), "Memory");
}

std::string RemoveFileExt(std::string_view name, std::string_view extension) {
  const size_t dot = name.rfind('.');
  const size_t delimiter = LastDelimiter(name);
  // A dot before the last delimiter belongs to a folder: in "db.old/orders" the dot is at 2 and
  // the delimiter at 6, so nothing is cut.
  if (dot == std::string_view::npos || (delimiter != std::string_view::npos && dot < delimiter))
    return std::string(name);
  if (!extension.empty() && !SameTextIgnoringCase(name.substr(dot), extension))
    return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string ChangeOrAddFileExt(std::string_view name, std::string_view oldExtension,
                               std::string_view newExtension) {
  // An empty old extension matches only a name without one, which RemoveFileExt would not leave alone.
  const std::string_view trimmed = TrimBlanks(name);
  const std::string base = oldExtension.empty() ? std::string(trimmed) : RemoveFileExt(trimmed, oldExtension);
  return base + std::string(newExtension);
}

std::string ExtractBaseFileName(std::string_view path, std::string_view extension) {
  const size_t delimiter = LastDelimiter(path);
  // A path that ends with a delimiter yields an empty file name.
  const std::string_view file = delimiter == std::string_view::npos ? path : path.substr(delimiter + 1);
  return RemoveFileExt(file, extension);
}

bool SameFolder(const std::string& first, const std::string& second) {
  // Equal text settles the answer without touching the disk, even where the file system tells
  // letter case apart.
  if (CompareTextIgnoreCase(first, second) == 0)
    return true;
  std::error_code error;
  const bool same = std::filesystem::equivalent(first, second, error);
  // On failure equivalent returns false and sets the error, so the error has to be tested too for
  // such folders to count as one.
  return same || error;
}

} // namespace qorvan
