/*
 * Checks two matchers against tables of text, pattern and expected answer: LIKE patterns with %
 * and _, and wildcard masks that use * or, in SQL mode, the LIKE signs. Both have to match the
 * whole text, not a part of it. Long runs of one letter then check that many wildcards do not make
 * the cost explode.
 */
#include "engine/runtime/pattern_match.h"

#include <gtest/gtest.h>
#include <string>

namespace qorvan {
namespace pattern_match_test {

TEST(PatternMatch, LikeTable) {
  struct Case {
    // Locale 0 compares the characters as they are, so an accented e differs from a plain one; the
    // rows with a nonzero locale ignore the accent.
    uint32_t locale;
    std::string text, pattern;
    // Zero means no escape character. With '!' the pattern 10!% matches only the text 10%, because
    // the escaped % stands for itself.
    char escape;
    bool expected;
  } cases[] = {
      {0, "abcbd", "a%bd", 0, true}, // backtracks past the first b
      {0, "abc", "a_", 0, false},
      {0, "ab", "a_", 0, true},
      {0, "10%", "10!%", '!', true},
      {0, "100", "10!%", '!', false},
      {0, "a_c", "a!_c", '!', true},
      {0, "abc", "a!_c", '!', false},
      {0, "a!", "a!!", '!', true},
      {0, "a", "a!", '!', false}, // a trailing escape has nothing to escape
      {0, "", "", 0, true},
      {0, "", "%", 0, true},
      {0, "x", "", 0, false},
      {0, "", "_", 0, false},
      {0, "anything", "%", 0, true},
      {0, "ab", "ab%%", 0, true}, // every % may match the empty run
      {0, "ab", "%%ab%%", 0, true},
      {0, "ab", "ab%_", 0, false},
      {0, "mississippi", "%iss%ppi", 0, true},
      {0, "mississippi", "m%ss%ss%", 0, true},
      {0, "mississippi", "m%ss%ss%pi%x", 0, false},
      {0, "aaa", "%a%a%a%a", 0, false},
      {0, "abcabd", "%abd", 0, true},
      {0, "ABC", "abc", 0, false},
      {0, "caf\xe9", "cafe", 0, false},
      // Under a locale characters compare with marks ignored and case counting.
      {1046, "caf\xe9", "cafe", 0, true},
      {1046, "Caf\xe9", "cafe", 0, false},
      {1046, "Jo\xe3o Silva", "Joao%", 0, true},
      {1046, "S\xe3o Paulo", "%PAULO", 0, false},
  };
  // Each % may take any run, but the rest of the pattern still needs its own characters: ab%_
  // fails on ab because nothing is left for _, and %a%a%a%a fails on aaa because it needs four.
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "' LIKE '" + c.pattern + "'");
    EXPECT_EQ(MatchLikePattern(c.locale, c.text, c.pattern, c.escape), c.expected);
  }
}

TEST(PatternMatch, LikeStaysFastOnPathologicalPatterns) {
  const std::string text(20000, 'a');
  // The text has no b, so a matcher that tried every placement of the five a's would go through
  // about 20000^5 / 120, more than 10^19, before giving up. The test would then hang rather than
  // fail.
  EXPECT_FALSE(MatchLikePattern(0, text, "%a%a%a%a%a%b"));
  // The same text with a b at its end has to match, so an early way out for hopeless patterns must
  // not reject this one.
  EXPECT_TRUE(MatchLikePattern(0, text + "b", "%a%a%a%a%a%b"));
}

TEST(PatternMatch, WildcardMaskTable) {
  struct Case {
    std::string text, mask;
    // With caseSensitive off, accented letters fold too: capital and small e acute are equal.
    bool sqlMode, caseSensitive;
    // A lone escape at the end of a mask matches itself, whereas a LIKE pattern ending in its
    // escape fails.
    char escape;
    bool expected;
  } cases[] = {
      {"192.168.0.7", "192.168.*", false, true, 0, true},
      {"192.169.0.7", "192.168.*", false, true, 0, false},
      {"ab", "a_", true, true, 0, true},
      {"ab", "a_", false, true, 0, false}, // _ is a plain character outside SQL mode
      {"a_", "a_", false, true, 0, true},
      {"abc", "a%", true, true, 0, true},
      {"abc", "a%", false, true, 0, false},
      {"", "*", false, true, 0, true},
      {"", "**", false, true, 0, true},
      {"", "", false, true, 0, true},
      {"", "a", false, true, 0, false},
      {"a", "", false, true, 0, false},
      {"a", "a**", false, true, 0, true},
      {"customers.dat", "*.DAT", false, false, 0, true},
      {"customers.dat", "*.DAT", false, true, 0, false},
      {"CAF\xc9", "caf\xe9", false, false, 0, true},
      {"a*b", "a\\*b", false, true, '\\', true},
      {"axb", "a\\*b", false, true, '\\', false},
      {"\\", "\\", false, true, '\\', true}, // a lone escape is an ordinary character
      {"abcbd", "a*bd", false, true, 0, true},
      {"abcb", "*b*b*b", false, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "' against '" + c.mask + "'");
    EXPECT_EQ(MatchWildcardMask(c.text, c.mask, c.sqlMode, c.caseSensitive, c.escape), c.expected);
  }
  const std::string text(20000, 'a');
  // No b can satisfy the end of the mask, so this is the same worst case for the * form.
  EXPECT_FALSE(MatchWildcardMask(text, "*a*a*a*a*b", false, true));
}

} // namespace pattern_match_test
} // namespace qorvan
