/*
 * Splits texts into word lists through the engine's hook and uses the lists in two ways:
 * TextSearch and TextOccurs compare a search list with a value list directly, while TTextIndexer
 * turns words into fixed-size keys and adds, deletes or checks them in the index tree. Both ways
 * filter the stored text and split it without wildcards, so they work on the same words. Stop
 * words remain in the lists and are passed over by the callers that need it. Adding, deleting and
 * verifying must use the same rules, because the keys are computed again from the text each time.
 */
#include "engine/tables/text_index_words.h"

#include "engine/core/data_engine.h"
#include "engine/runtime/key_encoding.h"
#include "engine/runtime/locale_compare.h"

#include <cstring>

namespace qorvan {

TTextWordRules::TTextWordRules(const TTextIndexParams& params, uint32_t localeID)
    : FLocaleID(localeID), FStopWords(localeID), FSpaceChars(params.SpaceChars),
      FIncludeChars(params.IncludeChars) {
  for (const std::string& word : params.StopWords)
    FStopWords.Add(word);
}

TTextWordRules TTextWordRules::Defaults(uint32_t localeID) {
  return TTextWordRules(ResolveTextIndexParams(nullptr, TCharSet{}, TCharSet{}), localeID);
}

bool TTextWordRules::IsStopWord(std::string_view word) const {
  int index = 0;
  return FStopWords.Find(word, index);
}

void BuildTextWordList(const TTextWordRules& rules, const std::string& tableName,
                       const std::string& fieldName, bool allowWildcards, bool countOccurrences,
                       TLocaleStringList& list, std::string_view text) {
  // The locale and the handling of duplicates have to be set before the split, since they govern
  // how words enter the list. A word that occurs twice in a text thus gives one entry.
  list.SetLocaleID(rules.LocaleID());
  list.SetDuplicates(TDuplicates::dupIgnore);
  DataEngine().Hooks().BuildWordList(tableName, fieldName, reinterpret_cast<const uint8_t*>(text.data()),
                                     text.size(), list, rules.SpaceChars(), rules.IncludeChars(),
                                     countOccurrences, allowWildcards);
}

void MakeTextIndexKey(uint16_t fieldNum, std::string_view word, int32_t recordID, uint32_t localeID,
                      uint8_t* key) {
  // Clearing the key provides the zero padding after short words and lets callers reuse one
  // buffer. For field 2 and the word "cat", bytes 1 and 2 are 0 and 2, bytes 3 to 5 are "CAT",
  // bytes 6 to 63 stay zero and the record ID starts at 64.
  std::memset(key, 0, kTextIndexKeySize);
  key[0] = 1;
  WordToKey(fieldNum, key + 1);
  std::string upper(word.substr(0, kMaxTextWordLength));
  UpperCaseLocale(localeID, upper);
  // The size is limited again after upper-casing, so a longer upper-case form cannot run into the
  // record ID.
  std::memcpy(key + 3, upper.data(), upper.size() < kMaxTextWordLength ? upper.size() : kMaxTextWordLength);
  IntegerToKey(recordID, key + 64);
}

namespace {

// A lone "*" is not a prefix word, so the prefix left after removing the asterisk has at least one
// character.
bool IsPrefixWord(const std::string& word) {
  return word.size() > 1 && word.back() == '*';
}

struct TSearchLists {
  TLocaleStringList Search, Value;
};

TSearchLists SearchLists(const TTextWordRules& rules, const std::string& tableName,
                         const std::string& fieldName, std::string_view search, std::string_view value,
                         bool countOccurrences) {
  TSearchLists lists;
  BuildTextWordList(rules, tableName, fieldName, true, false, lists.Search, search);
  const std::string filtered = DataEngine().Hooks().TextIndexFilter(tableName, fieldName, std::string(value));
  BuildTextWordList(rules, tableName, fieldName, false, countOccurrences, lists.Value, filtered);
  return lists;
}

} // namespace

bool TextSearch(const TTextWordRules& rules, const std::string& tableName, const std::string& fieldName,
                std::string_view search, std::string_view value) {
  const TSearchLists lists = SearchLists(rules, tableName, fieldName, search, value, false);
  for (const std::string& word : lists.Search.Items()) {
    int index = 0;
    // Prefix words are tested before stop words, so "the*" must find a match even when "the" is a
    // stop word.
    if (IsPrefixWord(word)) {
      const std::string prefix = word.substr(0, word.size() - 1);
      if (!lists.Value.FindPartial(prefix, index, static_cast<int>(prefix.size())))
        return false;
    } else if (!rules.IsStopWord(word) && !lists.Value.Find(word, index)) {
      return false;
    }
  }
  return true;
}

int32_t TextOccurs(const TTextWordRules& rules, const std::string& tableName, const std::string& fieldName,
                   std::string_view search, std::string_view value) {
  const TSearchLists lists = SearchLists(rules, tableName, fieldName, search, value, true);
  // The sum is kept in 64 bits so that the limit at the end sees the true total and not one that
  // has wrapped.
  int64_t total = 0;
  for (const std::string& word : lists.Search.Items()) {
    int index = 0;
    if (IsPrefixWord(word)) {
      const std::string prefix = word.substr(0, word.size() - 1);
      // Each match is counted and stepped over, so the next lookup has to go on from index. For
      // the value "cat cats cat", the search "cat*" adds 2 for "cat" and 1 for "cats". Search
      // words are summed separately, so "cat cat*" gives 2 + 3 = 5.
      while (index < lists.Value.Count() &&
             lists.Value.FindPartial(prefix, index, static_cast<int>(prefix.size()))) {
        total += lists.Value.Objects(index);
        ++index;
      }
    } else if (!rules.IsStopWord(word) && lists.Value.Find(word, index)) {
      total += lists.Value.Objects(index);
    }
  }
  return total > 2147483647 ? 2147483647 : static_cast<int32_t>(total);
}

TTextIndexer::TTextIndexer(TIndexPageTree& tree, const TTextWordRules& rules, std::string tableName)
    : FTree(tree), FRules(rules), FTableName(std::move(tableName)) {
}

void TTextIndexer::WordsToIndex(const std::string& fieldName, std::string_view text,
                                TLocaleStringList& list) {
  const std::string filtered = DataEngine().Hooks().TextIndexFilter(FTableName, fieldName, std::string(text));
  BuildTextWordList(FRules, FTableName, fieldName, false, false, list, filtered);
}

void TTextIndexer::AddWords(uint16_t fieldNum, const std::string& fieldName, int32_t recordNumber,
                            int32_t recordID, std::string_view text) {
  TLocaleStringList words;
  WordsToIndex(fieldName, text, words);
  uint8_t key[kTextIndexKeySize];
  for (const std::string& word : words.Items()) {
    if (FRules.IsStopWord(word))
      continue;
    MakeTextIndexKey(fieldNum, word, recordID, FRules.LocaleID(), key);
    FTree.InsertIndexKey(key, recordNumber);
  }
}

void TTextIndexer::DeleteWords(uint16_t fieldNum, const std::string& fieldName, int32_t recordID,
                               std::string_view text) {
  TLocaleStringList words;
  WordsToIndex(fieldName, text, words);
  uint8_t key[kTextIndexKeySize];
  // Stop words are not passed over here: the lookup skips those without a key, and a stop word
  // that does have one loses it.
  for (const std::string& word : words.Items()) {
    MakeTextIndexKey(fieldNum, word, recordID, FRules.LocaleID(), key);
    if (FTree.IndexKeyExists(key))
      FTree.DeleteIndexKey(key);
  }
}

bool TTextIndexer::UpdateWords(uint16_t fieldNum, const std::string& fieldName, int32_t recordNumber,
                               int32_t oldRecordID, int32_t newRecordID, std::string_view oldText,
                               std::string_view newText) {
  TLocaleStringList newWords, oldWords;
  WordsToIndex(fieldName, newText, newWords);
  WordsToIndex(fieldName, oldText, oldWords);
  // The record ID is part of the key, so a word found in both texts keeps its key only while the
  // ID is the same. From "red green" to "green blue", "green" leaves both lists, and only "red"
  // and "blue" touch the tree.
  if (oldRecordID == newRecordID) {
    // Going backwards keeps the positions still to be visited valid after a deletion.
    for (int i = newWords.Count() - 1; i >= 0; --i) {
      int index = 0;
      // Words can compare equal under the locale and still differ in length, and so in their key
      // bytes; those stay in both lists.
      if (oldWords.Find(newWords[i], index) && oldWords[index].size() == newWords[i].size()) {
        oldWords.Delete(index);
        newWords.Delete(i);
      }
    }
  }
  // Stop words never set this, so an update that only adds or removes stop words returns false.
  bool changed = false;
  uint8_t key[kTextIndexKeySize];
  for (const std::string& word : oldWords.Items()) {
    if (FRules.IsStopWord(word))
      continue;
    MakeTextIndexKey(fieldNum, word, newRecordID, FRules.LocaleID(), key);
    FTree.DeleteIndexKey(key);
    changed = true;
  }
  for (const std::string& word : newWords.Items()) {
    if (FRules.IsStopWord(word))
      continue;
    MakeTextIndexKey(fieldNum, word, newRecordID, FRules.LocaleID(), key);
    FTree.InsertIndexKey(key, recordNumber);
    changed = true;
  }
  return changed;
}

// Looks only from the text to the index: keys left over for words the text no longer has are not
// noticed. A text without words gives true.
bool TTextIndexer::VerifyWords(uint16_t fieldNum, const std::string& fieldName, int32_t recordNumber,
                               int32_t recordID, std::string_view text) {
  TLocaleStringList words;
  WordsToIndex(fieldName, text, words);
  uint8_t key[kTextIndexKeySize];
  for (const std::string& word : words.Items()) {
    if (FRules.IsStopWord(word))
      continue;
    MakeTextIndexKey(fieldNum, word, recordID, FRules.LocaleID(), key);
    if (!FTree.IndexKeyExistsForRecord(key, recordNumber))
      return false;
  }
  return true;
}

} // namespace qorvan
