// The password hash unit: what matches what, on both the hashed and the old plain path.

#include "app/core/password_hash.h"

#include <gtest/gtest.h>

namespace quendor {
namespace password_hash_test {

TEST(PasswordHash, MatchesOnlyTheSamePasswordWithoutItsTrailingBlanks) {
  const std::string hash = HashPassword("SEGREDO");
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_NE(HashPassword("SEGREDO"), hash); // salted
  struct Case {
    const char* Typed;
    bool Matches;
  };
  for (const Case& c : {Case{"SEGREDO", true}, Case{"SEGREDO  ", true}, Case{"segredo", false},
                        Case{" SEGREDO", false}, Case{"SEGRED", false}, Case{"", false}}) {
    SCOPED_TRACE(c.Typed);
    EXPECT_EQ(VerifyPassword(hash, c.Typed), c.Matches);
    EXPECT_EQ(SamePlainPassword("SEGREDO", c.Typed), c.Matches);
  }
}

TEST(PasswordHash, NothingMatchesAMissingOrMalformedStoredValue) {
  EXPECT_FALSE(VerifyPassword("", "X"));
  EXPECT_FALSE(VerifyPassword("SEGREDO", "SEGREDO"));
  EXPECT_FALSE(VerifyPassword(std::string(300, '$'), "X"));
  EXPECT_FALSE(SamePlainPassword("", ""));
  EXPECT_FALSE(SamePlainPassword("   ", ""));
  // A blank password hashed by someone still matches nothing: it never did as plain text.
  EXPECT_FALSE(VerifyPassword(HashPassword("  "), ""));
}

} // namespace password_hash_test
} // namespace quendor
