// Field names match ignoring case: plain names byte by byte, names with accents through the collation.

#include "platform/data/field_defs.h"

#include <gtest/gtest.h>

namespace platform::testing {
namespace field_names_test {

// Each pair is also compared with the arguments swapped, because a comparison that stops at the
// end of one name could accept "Nome" against "Nomes" in one order and refuse it in the other.
TEST(FieldNames, MatchIgnoringCaseWithOrWithoutAccents) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"T04_NumMaterial", "T04_NumMaterial", true},
      {"T04_NumMaterial", "t04_nummaterial", true},
      {"MEM_QTD", "mem_Qtd", true},
      {"Nome", "Nomes", false},
      {"Nome", "Nime", false},
      {"A_1", "A-1", false},
      {"", "", true},
      {"", "X", false},
      {"AÇÃO", "ação", true},
      {"Descrição", "DESCRIÇÃO", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(SameName(c.a, c.b), c.same);
    EXPECT_EQ(SameName(c.b, c.a), c.same);
  }
}

TEST(FieldNames, FieldDefsFindANameWrittenInAnotherCase) {
  TFieldDefs defs;
  defs.Add("Codigo", ftInteger);
  defs.Add("Situação", ftString, 10);
  // Positions count from 0 in the order of adding.
  EXPECT_EQ(defs.IndexOf("CODIGO"), 0);
  EXPECT_EQ(defs.IndexOf("SITUAÇÃO"), 1);
  // A name that is only the beginning of a stored one is no match and gives -1.
  EXPECT_EQ(defs.IndexOf("Codig"), -1);
}

} // namespace field_names_test
} // namespace platform::testing
