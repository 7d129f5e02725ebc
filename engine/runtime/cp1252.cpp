/*
 * Converts text between CP1252, UTF-16 and UTF-8, and maps the case of single characters. The
 * conversions go through Unicode code points, with one 32-entry table covering the bytes where
 * CP1252 and Latin-1 differ. A result of -1 from UnicodeToCp1252 means no byte exists: the text
 * converters then write '?', while the case tables keep the character.
 */
#include "engine/runtime/cp1252.h"

#include <array>
#include <unicode/uchar.h>

namespace qorvan {
namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of CP1252 equals Latin-1.
constexpr char16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct CaseTables {
  std::array<char, 256> Upper{};
  std::array<char, 256> Lower{};
};

// Built on the first call; the language makes initialising a local static thread-safe, and the
// tables are constant afterwards.
const CaseTables& GetCaseTables() {
  static const CaseTables tables = [] {
    CaseTables t;
    for (int c = 0; c < 256; ++c) {
      const char16_t code = Cp1252ToUnicode(static_cast<uint8_t>(c));
      const int upper = UnicodeToCp1252(static_cast<char32_t>(u_toupper(code)));
      const int lower = UnicodeToCp1252(static_cast<char32_t>(u_tolower(code)));
      // The micro sign 0xB5 upper-cases to U+039C, which has no CP1252 byte, so it maps to itself.
      t.Upper[c] = static_cast<char>(upper < 0 ? c : upper);
      t.Lower[c] = static_cast<char>(lower < 0 ? c : lower);
    }
    return t;
  }();
  return tables;
}

// Three bytes are enough, as the caller passes 16-bit code points from Cp1252ToUnicode: U+20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

} // namespace

char16_t Cp1252ToUnicode(uint8_t c) {
  if (c >= 0x80 && c < 0xA0)
    return kHighControls[c - 0x80];
  return c;
}

int UnicodeToCp1252(char32_t code) {
  // Codes 0x80 to 0x9F must go through the table: U+0081 is found there, but U+0080 is not and
  // gives -1.
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
    return static_cast<int>(code);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == code)
      return 0x80 + i;
  return -1;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text)
    out.push_back(Cp1252ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::string Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF)
      ++i; // a supplementary character has no CP1252 form
    // For a pair, `unit` still holds the high surrogate, so the pair yields one '?'. A lone
    // surrogate yields one too.
    const int byte = UnicodeToCp1252(unit);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    AppendUtf8(out, Cp1252ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // Stray continuation bytes, C0 and C1 (which could only start overlong forms) and F5 upwards
    // cannot lead a sequence; each becomes its own '?'.
    const auto lead = static_cast<uint8_t>(text[i]);
    int extra = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      code = lead & 0x07;
    } else {
      out.push_back('?');
      ++i;
      continue;
    }
    // Stops at the first byte that is not a continuation, so that byte is read afresh: E2 82 'A'
    // gives "?A".
    int taken = 0;
    while (taken < extra && i + 1 + taken < text.size() &&
           (static_cast<uint8_t>(text[i + 1 + taken]) & 0xC0) == 0x80) {
      code = (code << 6) | (static_cast<uint8_t>(text[i + 1 + taken]) & 0x3F);
      ++taken;
    }
    i += 1 + taken;
    // E0 80 80 would otherwise decode to 0. Encoded surrogates and codes above U+10FFFF need no
    // test here, since UnicodeToCp1252 returns -1 for them.
    const bool overlong = (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000);
    const int byte = (taken < extra || overlong) ? -1 : UnicodeToCp1252(code);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

char UpperCaseChar1252(char c) {
  return GetCaseTables().Upper[static_cast<uint8_t>(c)];
}
char LowerCaseChar1252(char c) {
  return GetCaseTables().Lower[static_cast<uint8_t>(c)];
}

} // namespace qorvan
