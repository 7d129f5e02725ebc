/*
 * Translates stored locale codes to ICU language tags through one constant table, which the other
 * routines search or walk. FindLocaleEntry matches the full 32-bit code, and IsLocaleInstalled
 * builds on it by asking ICU for a collator. Nothing here changes after start-up, so no lock is
 * needed and pointers to entries stay valid for the life of the process.
 */
#include "engine/runtime/locale_ids.h"

#include <iterator>
#include <memory>
#include <unicode/coll.h>
#include <unicode/locid.h>

namespace qorvan {
namespace {

// Each code appears once, since a search stops at the first match. The low 10 bits are the primary
// language and the next 6 the sublanguage: 1046 is 1 x 1024 + 22. A code above 65535 carries a
// sort ID: 66567 is 65536 + 1031, German (Germany) with sort 1. Names must be valid language tags,
// with a special sort given as a "-u-co-" extension.
constexpr TLocaleEntry kLocales[] = {
    {1033, "en-US", "English (United States)"},
    {2057, "en-GB", "English (United Kingdom)"},
    {3081, "en-AU", "English (Australia)"},
    {4105, "en-CA", "English (Canada)"},
    {5129, "en-NZ", "English (New Zealand)"},
    {6153, "en-IE", "English (Ireland)"},
    {7177, "en-ZA", "English (South Africa)"},
    {1046, "pt-BR", "Portuguese (Brazil)"},
    {2070, "pt-PT", "Portuguese (Portugal)"},
    {1031, "de-DE", "German (Germany)"},
    {66567, "de-DE-u-co-phonebk", "German (Germany, phone book sort)"},
    {2055, "de-CH", "German (Switzerland)"},
    {3079, "de-AT", "German (Austria)"},
    {4103, "de-LU", "German (Luxembourg)"},
    {5127, "de-LI", "German (Liechtenstein)"},
    {1036, "fr-FR", "French (France)"},
    {2060, "fr-BE", "French (Belgium)"},
    {3084, "fr-CA", "French (Canada)"},
    {4108, "fr-CH", "French (Switzerland)"},
    {5132, "fr-LU", "French (Luxembourg)"},
    {1034, "es-ES-u-co-trad", "Spanish (Spain, traditional sort)"},
    {3082, "es-ES", "Spanish (Spain, modern sort)"},
    {2058, "es-MX", "Spanish (Mexico)"},
    {11274, "es-AR", "Spanish (Argentina)"},
    {13322, "es-CL", "Spanish (Chile)"},
    {9226, "es-CO", "Spanish (Colombia)"},
    {10250, "es-PE", "Spanish (Peru)"},
    {8202, "es-VE", "Spanish (Venezuela)"},
    {14346, "es-UY", "Spanish (Uruguay)"},
    {15370, "es-PY", "Spanish (Paraguay)"},
    {1040, "it-IT", "Italian (Italy)"},
    {2064, "it-CH", "Italian (Switzerland)"},
    {1043, "nl-NL", "Dutch (Netherlands)"},
    {2067, "nl-BE", "Dutch (Belgium)"},
    {1030, "da-DK", "Danish (Denmark)"},
    {1035, "fi-FI", "Finnish (Finland)"},
    {1044, "nb-NO", "Norwegian Bokmal (Norway)"},
    {2068, "nn-NO", "Norwegian Nynorsk (Norway)"},
    {1053, "sv-SE", "Swedish (Sweden)"},
    {2077, "sv-FI", "Swedish (Finland)"},
    {1039, "is-IS", "Icelandic (Iceland)"},
    {1027, "ca-ES", "Catalan (Spain)"},
    {1069, "eu-ES", "Basque (Spain)"},
    {1110, "gl-ES", "Galician (Spain)"},
    {1078, "af-ZA", "Afrikaans (South Africa)"},
    {1080, "fo-FO", "Faroese (Faroe Islands)"},
    {1057, "id-ID", "Indonesian (Indonesia)"},
    {1086, "ms-MY", "Malay (Malaysia)"},
    {1089, "sw-KE", "Swahili (Kenya)"},
    {1045, "pl-PL", "Polish (Poland)"},
    {1029, "cs-CZ", "Czech (Czech Republic)"},
    {1051, "sk-SK", "Slovak (Slovakia)"},
    {1038, "hu-HU", "Hungarian (Hungary)"},
    {1060, "sl-SI", "Slovenian (Slovenia)"},
    {1050, "hr-HR", "Croatian (Croatia)"},
    {1048, "ro-RO", "Romanian (Romania)"},
    {1055, "tr-TR", "Turkish (Turkey)"},
    {1061, "et-EE", "Estonian (Estonia)"},
    {1062, "lv-LV", "Latvian (Latvia)"},
    {1063, "lt-LT", "Lithuanian (Lithuania)"},
    {1032, "el-GR", "Greek (Greece)"},
    {1049, "ru-RU", "Russian (Russia)"},
    {1058, "uk-UA", "Ukrainian (Ukraine)"},
};

} // namespace

// A plain walk over the table; there is no fallback from a code with a sort ID to its base
// language, so 65536 + 1033 gives nullptr although 1033 is known.
const TLocaleEntry* FindLocaleEntry(uint32_t localeID) {
  for (const TLocaleEntry& entry : kLocales)
    if (entry.LocaleID == localeID)
      return &entry;
  return nullptr;
}

const TLocaleEntry* LocaleEntriesBegin() {
  return std::begin(kLocales);
}
// One past the last entry: a bound for loops, not to be dereferenced.
const TLocaleEntry* LocaleEntriesEnd() {
  return std::end(kLocales);
}

// Code 0 has no entry and so gives false; callers that allow the byte-wise locale must test for it
// themselves, as TLocaleList::IsValidLocale does.
bool IsLocaleInstalled(uint32_t localeID) {
  const TLocaleEntry* entry = FindLocaleEntry(localeID);
  if (entry == nullptr)
    return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(entry->IcuName, status);
  if (U_FAILURE(status) || locale.isBogus())
    return false;
  // The collator is made only to see whether ICU can do it and is freed on return, so each call
  // pays for a creation; avoid calling this in a tight loop.
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  return U_SUCCESS(status) && collator != nullptr;
}

} // namespace qorvan
