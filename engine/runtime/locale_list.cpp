/*
 * Builds the list of locales a user can choose from and answers lookups by name or ID, using the
 * locale table for the candidates and the comparison routines for sorting and matching. Populate
 * must run before the lookups can find anything, and it must not overlap with them because the
 * list itself has no lock. Only the character maps, built later on demand, are guarded.
 */
#include "engine/runtime/locale_list.h"

#include "engine/runtime/locale_compare.h"
#include "engine/runtime/locale_ids.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <numeric>

namespace qorvan {
namespace {

constexpr int32_t kGermanGermany = 1031;
constexpr int32_t kGermanPhoneBook = 66567;

// The three-letter abbreviation of a locale: its language in capitals and the first letter of its
// region ("pt-BR" gives "PTB").
std::string ShortNameOf(const std::string& icuName) {
  std::string shortName;
  size_t dash = icuName.find('-');
  // Without a dash, find returns npos and the minimum limits the loop to the whole name.
  for (size_t i = 0; i < std::min<size_t>(dash, icuName.size()); ++i)
    shortName += static_cast<char>(std::toupper(static_cast<unsigned char>(icuName[i])));
  if (dash != std::string::npos && dash + 1 < icuName.size())
    shortName += static_cast<char>(std::toupper(static_cast<unsigned char>(icuName[dash + 1])));
  return shortName;
}

// One mutex serves all locales; it is held only to check or store a map, never while sorting.
std::mutex& CharMapPublishLock() {
  static std::mutex lock;
  return lock;
}

} // namespace

const TLocaleCharMap& TDataLocale::GetCharMap() {
  {
    std::lock_guard lock(CharMapPublishLock());
    if (FCharMapBuilt)
      return FCharMap;
  }
  TLocaleCharMap map;
  std::iota(map.begin(), map.end(), 0);
  // Sorting starts at entry 32, so control characters keep their places. Characters that compare
  // equal stay in byte order because the sort is stable: where marks are ignored, "e" (101) comes
  // before "é" (233).
  if (ID != 0)
    std::stable_sort(map.begin() + 32, map.end(), [this](uint8_t a, uint8_t b) {
      return CompareLocaleChar(static_cast<uint32_t>(ID), static_cast<char>(a), static_cast<char>(b)) < 0;
    });
  std::lock_guard lock(CharMapPublishLock());
  // Another thread may have stored its map meanwhile. A stored map is never overwritten, since
  // callers read the returned reference without the lock.
  if (!FCharMapBuilt) {
    FCharMap = map;
    FCharMapBuilt = true;
  }
  return FCharMap;
}

void TLocaleList::Populate() {
  // Destroys the old locales, so references to them or their character maps end here.
  FLocales.clear();
  bool germanGermany = false;
  for (const TLocaleEntry* entry = LocaleEntriesBegin(); entry != LocaleEntriesEnd(); ++entry) {
    // The system lists each language's default sort; other sorts are added below by name.
    if (entry->LocaleID > 0xFFFF || !IsLocaleInstalled(entry->LocaleID))
      continue;
    std::string shortName = ShortNameOf(entry->IcuName);
    if (shortName.empty())
      continue;
    FLocales.push_back(
        std::make_unique<TDataLocale>(static_cast<int32_t>(entry->LocaleID), entry->DisplayName, shortName));
    germanGermany = germanGermany || entry->LocaleID == kGermanGermany;
  }
  // The short name is given by hand because ShortNameOf would turn "de-DE-u-co-phonebk" into
  // "DED", the same as for German (Germany).
  if (germanGermany)
    FLocales.push_back(std::make_unique<TDataLocale>(kGermanPhoneBook, "German (German Phone Book)", "DEP"));
  // Blanks count in this order, so "German (German Phone Book)" comes just before "German
  // (Germany)": the blank sorts ahead of the "y".
  std::stable_sort(FLocales.begin(), FLocales.end(), [](const auto& a, const auto& b) {
    return CompareLocaleStr(kUserDefaultLocale, a->Name, b->Name, false) < 0;
  });
  // Inserted after the sort so that it stays at index 0, where GetLocaleCharMap looks for its
  // fallback.
  FLocales.insert(FLocales.begin(), std::make_unique<TDataLocale>(0, "ANSI Standard", "ANSI"));
}

// Asks the locale table and ICU, not the list, so it also works before Populate. A negative ID
// becomes a large unsigned code that matches no entry.
bool TLocaleList::IsValidLocale(int32_t localeID) {
  return localeID == 0 || IsLocaleInstalled(static_cast<uint32_t>(localeID));
}

bool TLocaleList::IsValidLocaleConstant(const std::string& localeName) const {
  for (const auto& locale : FLocales)
    if (CompareTextIgnoreCase(locale->Name, localeName) == 0)
      return true;
  return false;
}

int32_t TLocaleList::ConvertLocaleConstantToID(const std::string& localeName) const {
  for (const auto& locale : FLocales)
    if (CompareTextIgnoreCase(locale->Name, localeName) == 0)
      return locale->ID;
  // 0 is also the ID of "ANSI Standard"; IsValidLocaleConstant tells an unknown name from that
  // one.
  return 0;
}

std::string TLocaleList::ConvertIDToLocaleConstant(int32_t localeID) const {
  for (const auto& locale : FLocales)
    if (locale->ID == localeID)
      return locale->Name;
  return std::string();
}

const TLocaleCharMap& TLocaleList::GetLocaleCharMap(int32_t localeID) {
  for (const auto& locale : FLocales)
    if (locale->ID == localeID)
      return locale->GetCharMap();
  if (!FLocales.empty())
    return FLocales.front()->GetCharMap();
  // Reached only while the list is empty, before Populate or after Clear; being static, it lets
  // the function still return a reference.
  static const TLocaleCharMap identity = [] {
    TLocaleCharMap map;
    std::iota(map.begin(), map.end(), 0);
    return map;
  }();
  return identity;
}

std::vector<std::pair<std::string, int32_t>> TLocaleList::GetLocaleNames() const {
  std::vector<std::pair<std::string, int32_t>> names;
  for (const auto& locale : FLocales)
    names.emplace_back(locale->Name, locale->ID);
  return names;
}

} // namespace qorvan
