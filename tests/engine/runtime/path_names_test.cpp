/*
 * Pins how path text is trimmed, classified and stripped of extensions by comparing plain string
 * results, with no file system access in the tests. Both slash kinds count as delimiters, and the
 * extension cases match letters in either case.
 */
#include "engine/runtime/path_names.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace path_names_test {

TEST(PathNames, DelimitersAtTheEnds) {
  EXPECT_EQ(AddTrailingBackslash(" /data/db "), "/data/db/");
  EXPECT_EQ(AddTrailingBackslash("/data/db/"), "/data/db/");
  EXPECT_EQ(AddTrailingBackslash("db\\"), "db\\");
  // Blank text stays empty, since a delimiter added to it would name the root folder.
  EXPECT_EQ(AddTrailingBackslash("  "), "");
  EXPECT_EQ(RemoveTrailingBackslash(" a\\\\ "), "a\\");
  // The plural form takes the whole run even when the kinds are mixed, where the singular form
  // above takes one.
  EXPECT_EQ(RemoveTrailingBackslashes(" a\\/\\ "), "a");
  EXPECT_EQ(RemoveLeadingBackslash("//a"), "/a");
  EXPECT_EQ(RemoveLeadingBackslashes("\\/a/"), "a/");
  EXPECT_EQ(TrimBackslashes(" \\Memory\\ "), "Memory");
  EXPECT_EQ(SlashesToBackslashes("a/b/c"), "a\\b\\c");
  EXPECT_EQ(BackslashesToSlashes("db\\table"), "db/table");
}

TEST(PathNames, NamesAndPaths) {
  EXPECT_TRUE(IsPathName("db\\table"));
  EXPECT_TRUE(IsPathName("/srv/data"));
  EXPECT_TRUE(IsPathName("C:"));
  EXPECT_FALSE(IsPathName("customers"));
  EXPECT_TRUE(IsMemoryDirectory("\\MEMORY\\"));
  EXPECT_TRUE(IsMemoryDirectory("memory"));
  // The whole name has to match once delimiters are trimmed, not just its beginning.
  EXPECT_FALSE(IsMemoryDirectory("memory2"));
}

TEST(PathNames, Extensions) {
  struct Case {
    std::string name, extension, expected;
  } removeCases[] = {
      {"C:\\data.dir\\table", ".dat", "C:\\data.dir\\table"}, // the dot is in a folder name
      {"/data.dir/table", "", "/data.dir/table"},
      {"/data/table.DAT", ".dat", "/data/table"},
      {"/data/table.idx", ".dat", "/data/table.idx"},
      {"/data/table.tar.gz", "", "/data/table.tar"},
      {"table", "", "table"},
  };
  // An empty extension removes whatever the last path component ends in, but once only:
  // table.tar.gz gives table.tar.
  for (const Case& c : removeCases)
    EXPECT_EQ(RemoveFileExt(c.name, c.extension), c.expected) << c.name;

  EXPECT_EQ(ChangeOrAddFileExt("  customers.dat ", ".dat", ".dbk"), "customers.dbk");
  EXPECT_EQ(ChangeOrAddFileExt("customers", ".dat", ".dbk"), "customers.dbk");
  EXPECT_EQ(ChangeOrAddFileExt("customers.txt", ".dat", ".dbk"), "customers.txt.dbk");
  // An empty old extension matches nothing here, unlike in RemoveFileExt, so .txt stays and .dbk
  // is appended.
  EXPECT_EQ(ChangeOrAddFileExt("customers.txt", "", ".dbk"), "customers.txt.dbk");
  EXPECT_EQ(ExtractBaseFileName("C:\\data\\Customers.DAT", ".dat"), "Customers");
  EXPECT_EQ(ExtractBaseFileName("/srv/db/orders.idx", ""), "orders");
  EXPECT_EQ(ExtractBaseFileName("/srv/db/orders.idx", ".dat"), "orders.idx");
}

} // namespace path_names_test
} // namespace qorvan
