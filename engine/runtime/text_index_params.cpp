/*
 * Builds the default stop words and character sets of a text index; GetDefaultTextIndexParams
 * hands out all three together.
 */
#include "engine/runtime/text_index_params.h"

namespace qorvan {

const std::vector<std::string>& GetDefaultTextIndexStopWords() {
  // Built once, on the first call, so the returned reference stays valid.
  static const std::vector<std::string> words = {"A",   "AN",   "AND",  "BE",    "FOR",  "HOW", "IN",   "IS",
                                                 "IT",  "OF",   "ON",   "OR",    "THAT", "THE", "THIS", "TO",
                                                 "WAS", "WHAT", "WHEN", "WHICH", "WHY",  "WILL"};
  return words;
}

TCharSet GetDefaultTextIndexSpaceChars() {
  TCharSet set;
  for (int c = 1; c <= 32; ++c)
    set.Include(static_cast<uint8_t>(c));
  // A string_view of the literal leaves out its terminating zero, which a loop over the array
  // itself would add to the set.
  for (char c : std::string_view("*+,-./:;<=>\\`"))
    set.Include(static_cast<uint8_t>(c));
  return set;
}

TCharSet GetDefaultTextIndexIncludeChars() {
  TCharSet set;
  for (int c = 'A'; c <= 'Z'; ++c)
    set.Include(static_cast<uint8_t>(c));
  for (int c = 'a'; c <= 'z'; ++c)
    set.Include(static_cast<uint8_t>(c));
  for (int c = '0'; c <= '9'; ++c)
    set.Include(static_cast<uint8_t>(c));
  set.Include('_');
  for (int c = 128; c <= 254; ++c)
    set.Include(static_cast<uint8_t>(c));
  return set;
}

void GetDefaultTextIndexParams(std::vector<std::string>& stopWords, TCharSet& textSpaceChars,
                               TCharSet& textIncludeChars) {
  const std::vector<std::string>& defaults = GetDefaultTextIndexStopWords();
  // The stop words are added to what the list holds, so a second call with the same list doubles
  // them; the two sets are overwritten.
  stopWords.reserve(stopWords.size() + defaults.size());
  stopWords.insert(stopWords.end(), defaults.begin(), defaults.end());
  textSpaceChars = GetDefaultTextIndexSpaceChars();
  textIncludeChars = GetDefaultTextIndexIncludeChars();
}

} // namespace qorvan
