#pragma once

// The engine's list of locales: the plain-byte locale "ANSI Standard" (ID 0) first, then every locale
// the system provides, sorted by name. Each locale builds its character-order map on first use.
// Owned by the engine object; filled by PopulateLocales and read without a lock afterwards.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qorvan {

// The 256 characters in the locale's collation order: entries 0 to 31 are the characters 0 to 31,
// entry 32 + k is the k-th of the characters 32 to 255 sorted by the locale. Identity for locale 0.
using TLocaleCharMap = std::array<uint8_t, 256>;

class TDataLocale {
public:
  TDataLocale(int32_t id, std::string name, std::string shortName)
      : ID(id), Name(std::move(name)), ShortName(std::move(shortName)) {}

  const int32_t ID;
  const std::string Name;
  const std::string ShortName;

  // Builds the map on first use. Two threads building it at once build the same map; the first
  // finished copy is kept.
  const TLocaleCharMap& GetCharMap();

private:
  TLocaleCharMap FCharMap{};
  bool FCharMapBuilt = false;
};

class TLocaleList {
public:
  // Replaces the list: "ANSI Standard" (ID 0, "ANSI") first, then the installed locales sorted by name
  // under the user's locale (case counts), with "German (German Phone Book)" ("DEP", 66567) beside
  // German (Germany) when that one is installed.
  void Populate();
  void Clear() { FLocales.clear(); }

  size_t Count() const { return FLocales.size(); }
  TDataLocale& operator[](size_t index) { return *FLocales[index]; }
  const TDataLocale& operator[](size_t index) const { return *FLocales[index]; }

  // True for 0 or a locale the system has installed.
  static bool IsValidLocale(int32_t localeID);
  // True when a locale of the list has that name, compared without case.
  bool IsValidLocaleConstant(const std::string& localeName) const;
  // ID of the first locale with that name (without case); 0 when none.
  int32_t ConvertLocaleConstantToID(const std::string& localeName) const;
  // Name of the first locale with that ID; empty when none.
  std::string ConvertIDToLocaleConstant(int32_t localeID) const;
  // The map of the first locale with that ID, else that of entry 0 (the identity map).
  const TLocaleCharMap& GetLocaleCharMap(int32_t localeID);
  // Every locale's name in list order with its ID.
  std::vector<std::pair<std::string, int32_t>> GetLocaleNames() const;

private:
  std::vector<std::unique_ptr<TDataLocale>> FLocales;
};

} // namespace qorvan
