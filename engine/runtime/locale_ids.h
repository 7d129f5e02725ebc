#pragma once

// Locale identifiers: the 32-bit codes that tables and sessions store (language ID in the low 16 bits,
// sort ID above; 0 means no locale, byte-wise comparison) and their translation to ICU locale names.
// Stateless; any thread may call them.

#include <cstdint>
#include <string>

namespace qorvan {

constexpr uint32_t kNoLocale = 0;
constexpr uint32_t kLocalePortugueseBrazil = 1046;
constexpr uint32_t kLocaleEnglishUS = 1033;

// The locale of this system's user: tables, databases and extensions named by the user are compared
// under it (the application's texts are Brazilian Portuguese).
constexpr uint32_t kUserDefaultLocale = kLocalePortugueseBrazil;

// sort ID x 65536 + language ID (16 bits).
inline uint32_t MakeLocaleID(uint16_t languageID, uint16_t sortID) {
  return (static_cast<uint32_t>(sortID) << 16) | languageID;
}
// sub x 1024 + primary.
inline uint16_t MakeLanguageID(uint8_t primary, uint8_t sub) {
  return static_cast<uint16_t>((sub << 10) | primary);
}
// The low 10 bits / bits 10 to 15 of a language ID.
inline uint16_t PrimaryLanguageOf(uint16_t languageID) {
  return languageID & 0x3FF;
}
inline uint16_t SubLanguageOf(uint16_t languageID) {
  return languageID >> 10;
}

// One known locale: its code, the ICU locale name its collation and case mapping use, and its
// English display name.
struct TLocaleEntry {
  uint32_t LocaleID;
  const char* IcuName;
  const char* DisplayName;
};

// The entry of a locale code (language and sort ID must both match), or nullptr when it is unknown.
const TLocaleEntry* FindLocaleEntry(uint32_t localeID);

// Every known locale, in the table's order.
const TLocaleEntry* LocaleEntriesBegin();
const TLocaleEntry* LocaleEntriesEnd();

// True when the locale is known and ICU has collation data for it. Locale 0 is not a locale.
bool IsLocaleInstalled(uint32_t localeID);

} // namespace qorvan
