/*
 * Compares CP1252 texts by locale, builds their sort keys and maps their case. Under locale 0 the
 * character, string and sort key routines work on bytes and never reach ICU. Otherwise they go
 * through GetCollator, which looks in the thread's own map and falls back to SharedCollator, which
 * builds a missing entry with MakeCollator. Whole texts are widened to UTF-16 before the collator
 * sees them, while single characters are settled by sort keys stored in the entry.
 * CompareLocaleStr and AppendLocaleSortKey pick the flavour by the same test, which keeps
 * comparison and keys in step; change both together.
 */
#include "engine/runtime/locale_compare.h"

#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_ids.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unicode/coll.h>
#include <unicode/locid.h>

namespace qorvan {
namespace {

// Where the locale does not count a marked letter as a letter of its own, kMarksIgnored makes "é"
// equal "e" but not "E", kMarksAndCaseIgnored makes all three equal, and kCaseIgnored makes "É"
// equal "é" but not "e".
enum class Flavour { kMarksIgnored, kMarksAndCaseIgnored, kCaseIgnored };

// One cached collator. For kMarksIgnored it also keeps the sort key of every one-character text, so
// that character comparisons (LIKE runs one per character) never call the collator.
struct CollatorEntry {
  std::unique_ptr<icu::Collator> Collator;
  std::array<std::string, 256> CharKeys;
};

// The table's names are parsed as language tags because a sort such as "-u-co-phonebk" is a tag
// extension that has to reach the collator. An unknown code or a failed parse ends in the root
// locale rather than an error.
icu::Locale IcuLocaleOf(uint32_t localeID) {
  const TLocaleEntry* entry = FindLocaleEntry(localeID);
  if (entry == nullptr)
    return icu::Locale::getRoot();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(entry->IcuName, status);
  return U_FAILURE(status) ? icu::Locale::getRoot() : locale;
}

std::unique_ptr<icu::Collator> MakeCollator(uint32_t localeID, Flavour flavour) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(IcuLocaleOf(localeID), status));
  if (U_FAILURE(status) || !collator) {
    // ICU calls return at once when the status they are given already holds a failure, so it must
    // be cleared before the second attempt.
    status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  if (U_FAILURE(status) || !collator)
    throw std::runtime_error("Cannot create the collation of locale " + std::to_string(localeID));
  // Primary strength drops marks and case; the case level brings case back without the marks.
  switch (flavour) {
  case Flavour::kMarksIgnored:
    collator->setStrength(icu::Collator::PRIMARY);
    collator->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, status);
    break;
  case Flavour::kMarksAndCaseIgnored:
    collator->setStrength(icu::Collator::PRIMARY);
    break;
  case Flavour::kCaseIgnored:
    // Secondary strength stops before the level where case differs, so marks still count.
    collator->setStrength(icu::Collator::SECONDARY);
    break;
  }
  // Gives blanks and punctuation a weight of their own at the primary level; otherwise a locale
  // could skip them and "a-b" might equal "ab".
  collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
  return collator;
}

// Entries are created under the lock and never freed, so each thread keeps its own map of the ones it
// has used and takes the lock only on its first use of a locale.
const CollatorEntry& SharedCollator(uint32_t localeID, Flavour flavour) {
  static std::mutex mutex;
  static std::map<std::pair<uint32_t, Flavour>, std::unique_ptr<CollatorEntry>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  // The slot starts out null and is filled only once the entry is complete. If MakeCollator
  // throws, it stays null and the next call tries again.
  auto& slot = cache[{localeID, flavour}];
  if (!slot) {
    auto entry = std::make_unique<CollatorEntry>();
    entry->Collator = MakeCollator(localeID, flavour);
    if (flavour == Flavour::kMarksIgnored) {
      for (int c = 0; c < 256; ++c) {
        const char16_t unit = Cp1252ToUnicode(static_cast<uint8_t>(c));
        const icu::UnicodeString text(unit);
        // A call without a buffer only returns the length needed, including the closing zero byte;
        // the second call writes the key.
        const int32_t size = entry->Collator->getSortKey(text, nullptr, 0);
        std::string key(static_cast<size_t>(size), '\0');
        entry->Collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), size);
        entry->CharKeys[c] = std::move(key);
      }
    }
    slot = std::move(entry);
  }
  return *slot;
}

const CollatorEntry& GetCollator(uint32_t localeID, Flavour flavour) {
  thread_local std::map<std::pair<uint32_t, Flavour>, const CollatorEntry*> used;
  // The pointer stays valid because the shared map owns each entry through a unique_ptr and has no
  // code that removes one.
  const CollatorEntry*& entry = used[{localeID, flavour}];
  if (entry == nullptr)
    entry = &SharedCollator(localeID, flavour);
  return *entry;
}

// UTF-16 form of a CP1252 text, on the stack for the short texts that keys and names are.
class Utf16Text {
public:
  explicit Utf16Text(std::string_view text) {
    // Up to 256 characters fit the inline array; 257 go to the heap string. FData points into the
    // object's own storage, so an instance must be used where it was built and not copied.
    if (text.size() > kInline) {
      FLong = Cp1252ToUtf16(text);
      FData = FLong.data();
    } else {
      for (size_t i = 0; i < text.size(); ++i)
        FInline[i] = Cp1252ToUnicode(static_cast<uint8_t>(text[i]));
      FData = FInline.data();
    }
    // Each CP1252 byte becomes one UTF-16 unit, so the byte count is also the unit count.
    FSize = static_cast<int32_t>(text.size());
  }
  const char16_t* Data() const { return FData; }
  int32_t Size() const { return FSize; }

private:
  static constexpr size_t kInline = 256;
  std::array<char16_t, kInline> FInline;
  std::u16string FLong;
  const char16_t* FData = nullptr;
  int32_t FSize = 0;
};

// std::string::compare promises only the sign of its result, while callers are promised exactly
// -1, 0 or 1.
int Sign(int value) {
  return (value > 0) - (value < 0);
}

int CollatorCompare(uint32_t localeID, Flavour flavour, std::string_view a, std::string_view b) {
  const icu::Collator& collator = *GetCollator(localeID, flavour).Collator;
  const Utf16Text ua(a);
  const Utf16Text ub(b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = collator.compare(ua.Data(), ua.Size(), ub.Data(), ub.Size(), status);
  return static_cast<int>(result);
}

// Lets a string_view be read like a zero-terminated buffer: positions past its end give 0 instead
// of an invalid access.
uint8_t ByteAt(std::string_view text, size_t i) {
  return i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

} // namespace

int CompareBytes(const uint8_t* a, const uint8_t* b, uint16_t n, bool descending) {
  // Missing buffers are settled before descending is looked at, so their results are not negated.
  if (a == nullptr)
    return 1;
  if (b == nullptr)
    return -1;
  for (uint16_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) {
      const int result = a[i] > b[i] ? 1 : -1;
      return descending ? -result : result;
    }
  }
  return 0;
}

int CompareLocaleChar(uint32_t localeID, char c1, char c2) {
  if (localeID == kNoLocale) {
    const auto b1 = static_cast<uint8_t>(c1);
    const auto b2 = static_cast<uint8_t>(c2);
    return CompareBytes(&b1, &b2, 1);
  }
  const CollatorEntry& entry = GetCollator(localeID, Flavour::kMarksIgnored);
  // Comparing the stored keys gives the collation order because std::string compares its bytes as
  // unsigned values, as sort keys require.
  return Sign(entry.CharKeys[static_cast<uint8_t>(c1)].compare(entry.CharKeys[static_cast<uint8_t>(c2)]));
}

int CompareLocaleStr(uint32_t localeID, std::string_view s1, std::string_view s2, bool ignoreCase, int n) {
  if (localeID != kNoLocale) {
    // One byte is one character here, so cutting bytes cannot split a character. An n of 0 or
    // below leaves both texts whole.
    if (n > 0) {
      s1 = s1.substr(0, std::min(s1.size(), static_cast<size_t>(n)));
      s2 = s2.substr(0, std::min(s2.size(), static_cast<size_t>(n)));
    }
    return CollatorCompare(localeID, ignoreCase ? Flavour::kMarksAndCaseIgnored : Flavour::kMarksIgnored, s1,
                           s2);
  }
  // The extra byte lets the end of s1 take part: "ab" against "abc" runs over 3 bytes, and the
  // third compares 0 with "c" and gives -1. Without it the two would be equal.
  const size_t count = n > 0 ? static_cast<size_t>(n) : s1.size() + 1;
  for (size_t i = 0; i < count; ++i) {
    uint8_t a = ByteAt(s1, i);
    uint8_t b = ByteAt(s2, i);
    if (ignoreCase) {
      a = static_cast<uint8_t>(AsciiUpperChar(static_cast<char>(a)));
      b = static_cast<uint8_t>(AsciiUpperChar(static_cast<char>(b)));
    }
    if (a != b)
      return a > b ? 1 : -1;
  }
  return 0;
}

void AppendLocaleSortKey(uint32_t localeID, std::string_view text, bool ignoreCase, std::string& out) {
  // Nothing after the first zero enters the key, so in the byte form the zero appended below is
  // the only one and marks where the key ends.
  if (const size_t end = text.find('\0'); end != std::string_view::npos)
    text = text.substr(0, end);
  if (localeID == kNoLocale) {
    for (const char c : text)
      out.push_back(ignoreCase ? AsciiUpperChar(c) : c);
    out.push_back('\0');
    return;
  }
  const icu::Collator& collator =
      *GetCollator(localeID, ignoreCase ? Flavour::kMarksAndCaseIgnored : Flavour::kMarksIgnored).Collator;
  const Utf16Text unicode(text);
  // The key is added after what `out` already holds, so several keys can be joined in one buffer;
  // every size below is counted from start.
  const size_t start = out.size();
  out.resize(start + 64);
  int32_t size = collator.getSortKey(unicode.Data(), unicode.Size(), reinterpret_cast<uint8_t*>(&out[start]),
                                     static_cast<int32_t>(out.size() - start));
  // When 64 bytes are too few, getSortKey returns the full length and the buffer's content is not
  // usable. A key of 80 bytes thus grows the room to 80 and is written again from the start.
  if (size > static_cast<int32_t>(out.size() - start)) {
    out.resize(start + static_cast<size_t>(size));
    size = collator.getSortKey(unicode.Data(), unicode.Size(), reinterpret_cast<uint8_t*>(&out[start]), size);
  }
  // Drops the unused part of the 64 bytes; a size of 0 leaves `out` as it was.
  out.resize(start + static_cast<size_t>(std::max(size, 0)));
}

// The locale is fixed, so names compare alike whatever locale a table uses: "MÉDIA" equals "média"
// but differs from "Media".
int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
  return CollatorCompare(kUserDefaultLocale, Flavour::kCaseIgnored, a, b);
}

// The code is only tested for being 0; every other locale gets the same mapping, Turkish included.
// Each byte is replaced by one byte, so the length never changes.
void UpperCaseLocale(uint32_t localeID, std::string& text) {
  for (char& c : text)
    c = localeID == kNoLocale ? AsciiUpperChar(c) : UpperCaseChar1252(c);
}

void LowerCaseLocale(uint32_t localeID, std::string& text) {
  for (char& c : text)
    c = localeID == kNoLocale ? AsciiLowerChar(c) : LowerCaseChar1252(c);
}

bool IsLeadByte(uint32_t /*localeID*/, char /*c*/) {
  return false;
}

void NextMBChar(uint32_t localeID, std::string_view text, size_t& position) {
  if (position >= text.size())
    return;
  // A pair counts as one character only when its second byte exists and is not zero, so the
  // position cannot jump past the end.
  if (localeID != kNoLocale && IsLeadByte(localeID, text[position]) && position + 1 < text.size() &&
      text[position + 1] != '\0')
    position += 2;
  else
    position += 1;
}

int CompareMBChar(uint32_t localeID, std::string_view a, size_t pa, std::string_view b, size_t pb) {
  const char ca = static_cast<char>(ByteAt(a, pa));
  const char cb = static_cast<char>(ByteAt(b, pb));
  const int result = CompareLocaleChar(localeID, ca, cb);
  // With IsLeadByte answering false, the comparison ends here; the trail bytes matter only if that
  // routine ever reports a lead byte.
  if (result != 0 || localeID == kNoLocale || !IsLeadByte(localeID, ca))
    return result;
  const char ta = static_cast<char>(ByteAt(a, pa + 1));
  const char tb = static_cast<char>(ByteAt(b, pb + 1));
  if (ta == '\0' && tb == '\0')
    return 0;
  if (ta == '\0')
    return -1;
  if (tb == '\0')
    return 1;
  return CompareLocaleChar(localeID, ta, tb);
}

} // namespace qorvan
