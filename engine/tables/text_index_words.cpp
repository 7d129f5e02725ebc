#include "engine/tables/text_index_words.h"

#include "engine/core/data_engine.h"
#include "engine/core/key_encoding.h"
#include "engine/core/locale_compare.h"
#include "engine/core/text_index_params.h"

#include <cstring>

namespace qorvan {

TTextIndexParams TTextIndexParams::Defaults(uint32_t localeID) {
  TTextIndexParams params;
  params.StopWords.SetLocaleID(localeID);
  for (const std::string& word : GetDefaultTextIndexStopWords())
    params.StopWords.Add(word);
  params.SpaceChars = GetDefaultTextIndexSpaceChars();
  params.IncludeChars = GetDefaultTextIndexIncludeChars();
  return params;
}

bool TTextIndexParams::IsStopWord(std::string_view word) const {
  int index = 0;
  return StopWords.Find(word, index);
}

void BuildTextWordList(const TTextIndexParams& params, uint32_t localeID, const std::string& tableName,
                       const std::string& fieldName, bool allowWildcards, bool countOccurrences,
                       TLocaleStringList& list, std::string_view text) {
  list.SetLocaleID(localeID);
  list.SetDuplicates(TDuplicates::dupIgnore);
  DataEngine().Hooks().BuildWordList(tableName, fieldName, reinterpret_cast<const uint8_t*>(text.data()),
                                     text.size(), list, params.SpaceChars, params.IncludeChars,
                                     countOccurrences, allowWildcards);
}

void MakeTextIndexKey(uint16_t fieldNum, std::string_view word, int32_t recordID, uint32_t localeID,
                      uint8_t* key) {
  std::memset(key, 0, kTextIndexKeySize);
  key[0] = 1;
  WordToKey(fieldNum, key + 1);
  std::string upper(word.substr(0, kMaxTextWordLength));
  UpperCaseLocale(localeID, upper);
  std::memcpy(key + 3, upper.data(), upper.size() < kMaxTextWordLength ? upper.size() : kMaxTextWordLength);
  IntegerToKey(recordID, key + 64);
}

namespace {

bool IsPrefixWord(const std::string& word) {
  return word.size() > 1 && word.back() == '*';
}

struct TSearchLists {
  TLocaleStringList Search, Value;
};

TSearchLists SearchLists(const TTextIndexParams& params, uint32_t localeID, const std::string& tableName,
                         const std::string& fieldName, std::string_view search, std::string_view value,
                         bool countOccurrences) {
  TSearchLists lists;
  BuildTextWordList(params, localeID, tableName, fieldName, true, false, lists.Search, search);
  const std::string filtered = DataEngine().Hooks().TextIndexFilter(tableName, fieldName, std::string(value));
  BuildTextWordList(params, localeID, tableName, fieldName, false, countOccurrences, lists.Value, filtered);
  return lists;
}

} // namespace

bool TextSearch(const TTextIndexParams& params, uint32_t localeID, const std::string& tableName,
                const std::string& fieldName, std::string_view search, std::string_view value) {
  const TSearchLists lists = SearchLists(params, localeID, tableName, fieldName, search, value, false);
  for (const std::string& word : lists.Search.Items()) {
    int index = 0;
    if (IsPrefixWord(word)) {
      const std::string prefix = word.substr(0, word.size() - 1);
      if (!lists.Value.FindPartial(prefix, index, static_cast<int>(prefix.size())))
        return false;
    } else if (!params.IsStopWord(word) && !lists.Value.Find(word, index)) {
      return false;
    }
  }
  return true;
}

int32_t TextOccurs(const TTextIndexParams& params, uint32_t localeID, const std::string& tableName,
                   const std::string& fieldName, std::string_view search, std::string_view value) {
  const TSearchLists lists = SearchLists(params, localeID, tableName, fieldName, search, value, true);
  int64_t total = 0;
  for (const std::string& word : lists.Search.Items()) {
    int index = 0;
    if (IsPrefixWord(word)) {
      const std::string prefix = word.substr(0, word.size() - 1);
      while (index < lists.Value.Count() &&
             lists.Value.FindPartial(prefix, index, static_cast<int>(prefix.size()))) {
        total += lists.Value.Objects(index);
        ++index;
      }
    } else if (!params.IsStopWord(word) && lists.Value.Find(word, index)) {
      total += lists.Value.Objects(index);
    }
  }
  return total > 2147483647 ? 2147483647 : static_cast<int32_t>(total);
}

TTextIndexer::TTextIndexer(TIndexPageTree& tree, const TTextIndexParams& params, uint32_t localeID,
                           std::string tableName)
    : FTree(tree), FParams(params), FLocaleID(localeID), FTableName(std::move(tableName)) {
}

void TTextIndexer::WordsToIndex(const std::string& fieldName, std::string_view text,
                                TLocaleStringList& list) {
  const std::string filtered = DataEngine().Hooks().TextIndexFilter(FTableName, fieldName, std::string(text));
  BuildTextWordList(FParams, FLocaleID, FTableName, fieldName, false, false, list, filtered);
}

void TTextIndexer::AddWords(uint16_t fieldNum, const std::string& fieldName, int32_t recordNumber,
                            int32_t recordID, std::string_view text) {
  TLocaleStringList words;
  WordsToIndex(fieldName, text, words);
  uint8_t key[kTextIndexKeySize];
  for (const std::string& word : words.Items()) {
    if (FParams.IsStopWord(word))
      continue;
    MakeTextIndexKey(fieldNum, word, recordID, FLocaleID, key);
    FTree.InsertIndexKey(key, recordNumber);
  }
}

void TTextIndexer::DeleteWords(uint16_t fieldNum, const std::string& fieldName, int32_t recordID,
                               std::string_view text) {
  TLocaleStringList words;
  WordsToIndex(fieldName, text, words);
  uint8_t key[kTextIndexKeySize];
  for (const std::string& word : words.Items()) {
    MakeTextIndexKey(fieldNum, word, recordID, FLocaleID, key);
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
  if (oldRecordID == newRecordID) {
    for (int i = newWords.Count() - 1; i >= 0; --i) {
      int index = 0;
      if (oldWords.Find(newWords[i], index) && oldWords[index].size() == newWords[i].size()) {
        oldWords.Delete(index);
        newWords.Delete(i);
      }
    }
  }
  bool changed = false;
  uint8_t key[kTextIndexKeySize];
  for (const std::string& word : oldWords.Items()) {
    if (FParams.IsStopWord(word))
      continue;
    MakeTextIndexKey(fieldNum, word, newRecordID, FLocaleID, key);
    FTree.DeleteIndexKey(key);
    changed = true;
  }
  for (const std::string& word : newWords.Items()) {
    if (FParams.IsStopWord(word))
      continue;
    MakeTextIndexKey(fieldNum, word, newRecordID, FLocaleID, key);
    FTree.InsertIndexKey(key, recordNumber);
    changed = true;
  }
  return changed;
}

bool TTextIndexer::VerifyWords(uint16_t fieldNum, const std::string& fieldName, int32_t recordNumber,
                               int32_t recordID, std::string_view text) {
  TLocaleStringList words;
  WordsToIndex(fieldName, text, words);
  uint8_t key[kTextIndexKeySize];
  for (const std::string& word : words.Items()) {
    if (FParams.IsStopWord(word))
      continue;
    MakeTextIndexKey(fieldNum, word, recordID, FLocaleID, key);
    if (!FTree.IndexKeyExistsForRecord(key, recordNumber))
      return false;
  }
  return true;
}

} // namespace qorvan
