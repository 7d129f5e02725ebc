#pragma once

// Full-text words: cutting a field's text into words with the table's text-index parameters, the keys
// of the full-text index, keeping the index in step with a field's old and new text, and answering
// TEXTSEARCH and TEXTOCCURS on one value without the index.
//
// Key of the full-text index (68 bytes): 1 | field number (2, big-endian) | the word upper-cased with
// the table's locale, zero-padded (61) | record ID (4, IntegerToKey). The leaf entry's number is the
// record's number. One key per distinct word per field per record.
//
// Texts to index (not search texts) pass the engine's text filter hook first; the word splitter and
// its token hook are the engine's (TEngineHooks::BuildWordList). One thread at a time per indexer.

#include "engine/index/page_tree.h"
#include "engine/runtime/char_set.h"
#include "engine/runtime/locale_string_list.h"
#include "engine/tables/text_index_param_pages.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qorvan {

inline constexpr int kTextIndexKeySize = 68;
inline constexpr int kMaxTextWordLength = 61;
// A text-index key: 3 bytes of word weight, 61 of word text, then 4 of record number.
inline constexpr int kTextWordStart = 3;
inline constexpr int kTextSuffixStart = kTextWordStart + kMaxTextWordLength;

// A table's text-index parameters ready for splitting texts under its locale: the stop words as a
// list that compares without case under the locale.
class TTextWordRules {
public:
  TTextWordRules(const TTextIndexParams& params, uint32_t localeID);
  // The engine's default stop words and character sets.
  static TTextWordRules Defaults(uint32_t localeID);

  bool IsStopWord(std::string_view word) const;
  uint32_t LocaleID() const { return FLocaleID; }
  const TCharSet& SpaceChars() const { return FSpaceChars; }
  const TCharSet& IncludeChars() const { return FIncludeChars; }

private:
  uint32_t FLocaleID;
  TLocaleStringList FStopWords;
  TCharSet FSpaceChars;
  TCharSet FIncludeChars;
};

// The words of `text` into `list` (cleared, set to the locale, duplicates ignored). With
// allowWildcards a word may end in "*"; with countOccurrences each word's object is its count.
// The text is split as given: filtering is the caller's choice.
void BuildTextWordList(const TTextWordRules& rules, const std::string& tableName,
                       const std::string& fieldName, bool allowWildcards, bool countOccurrences,
                       TLocaleStringList& list, std::string_view text);

// The key of one word (kTextIndexKeySize bytes at `key`).
void MakeTextIndexKey(uint16_t fieldNum, std::string_view word, int32_t recordID, uint32_t localeID,
                      uint8_t* key);

// TEXTSEARCH: true when every search word that is not a stop word is among the value's words (a
// search word ending in "*" matches any value word beginning with the rest of it); true for an empty
// search. TEXTOCCURS: the sum of the occurrence counts of the value words the search words match. The
// value passes the text filter hook; the search text does not.
bool TextSearch(const TTextWordRules& rules, const std::string& tableName, const std::string& fieldName,
                std::string_view search, std::string_view value);
int32_t TextOccurs(const TTextWordRules& rules, const std::string& tableName, const std::string& fieldName,
                   std::string_view search, std::string_view value);

// Keeps the words of one table's text-indexed fields in its full-text index tree. The tree and the
// rules belong to the caller and must outlive the indexer.
class TTextIndexer {
public:
  TTextIndexer(TIndexPageTree& tree, const TTextWordRules& rules, std::string tableName);

  // Inserts a key for every word that is not a stop word. Raises what the tree raises.
  void AddWords(uint16_t fieldNum, const std::string& fieldName, int32_t recordNumber, int32_t recordID,
                std::string_view text);
  // Deletes the key of every word that has one (missing keys are skipped).
  void DeleteWords(uint16_t fieldNum, const std::string& fieldName, int32_t recordID, std::string_view text);
  // Deletes the keys of the words only the old text has and inserts those only the new text has (with
  // equal IDs words in both are left alone); 8965 when a word of the old text has no key. True when
  // any key changed.
  bool UpdateWords(uint16_t fieldNum, const std::string& fieldName, int32_t recordNumber, int32_t oldRecordID,
                   int32_t newRecordID, std::string_view oldText, std::string_view newText);
  // True when every word that is not a stop word has its key, pointing at recordNumber.
  bool VerifyWords(uint16_t fieldNum, const std::string& fieldName, int32_t recordNumber, int32_t recordID,
                   std::string_view text);

private:
  void WordsToIndex(const std::string& fieldName, std::string_view text, TLocaleStringList& list);

  TIndexPageTree& FTree;
  const TTextWordRules& FRules;
  std::string FTableName;
};

} // namespace qorvan
