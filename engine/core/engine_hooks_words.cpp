// Splitting a text into the words of a full-text index.

#include "engine/core/engine_hooks.h"

namespace qorvan {
namespace {

constexpr size_t kMaxWordLength = 61;
constexpr intptr_t kMaxOccurrences = 65535;

} // namespace

void TEngineHooks::BuildWordList(const std::string& tableName, const std::string& fieldName,
                                 const uint8_t* buffer, size_t size, TLocaleStringList& wordList,
                                 const TCharSet& spaceChars, const TCharSet& includeChars, bool occurrences,
                                 bool partialWords) const {
  wordList.Clear();
  std::string word;
  size_t wordStart = 0;
  // Handed to the token filter as it stands: the filter is expected to answer for every word.
  bool include = false;
  auto finishWord = [&] {
    if (word.empty())
      return;
    TextIndexTokenFilter(tableName, fieldName, word, include);
    if (include) {
      int before = wordList.Count();
      int index = wordList.AddObject(word, occurrences ? 1 : static_cast<intptr_t>(wordStart));
      bool repeated = wordList.Count() == before;
      if (repeated && occurrences && wordList.Objects(index) < kMaxOccurrences)
        wordList.SetObject(index, wordList.Objects(index) + 1);
    }
    word.clear();
  };
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = buffer[i];
    bool partialMark = partialWords && c == '*';
    if (spaceChars.Contains(c) && !partialMark) {
      finishWord();
      continue;
    }
    if (!includeChars.Contains(c) && !partialMark)
      continue;
    if (word.empty())
      wordStart = i;
    if (word.size() < kMaxWordLength)
      word += static_cast<char>(c);
  }
  finishWord();
}

} // namespace qorvan
