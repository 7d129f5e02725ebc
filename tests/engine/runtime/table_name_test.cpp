/*
 * Checks how a table name as a user writes it is cut into a folder and a name. SplitTableName only
 * cuts, while MakeTableName also drops the given extension; the folder path and database name are
 * then derived from the parsed result. Backslashes in the folder come out as forward slashes.
 */
#include "engine/runtime/table_name.h"

#include "engine/runtime/path_names.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace table_name_test {

struct Case {
  const char* text;
  const char* folder;   // the cut's folder
  // This column still has its extension, as in STOCK.dat, where the parsed name is STOCK.
  const char* written;  // the cut's name as written
  const char* name;     // the parsed name
  const char* path;     // FolderPath
  const char* database; // DatabaseName
};

TEST(TableName, CutsOnceIntoFolderAndName) {
  const Case cases[] = {
      {"STOCK", "", "STOCK", "STOCK", "", ""},
      {"stock.DAT", "", "stock.DAT", "stock", "", ""},
      {"stock.idx", "", "stock.idx", "stock.idx", "", ""},
      {"shop\\STOCK", "shop/", "STOCK", "STOCK", "shop", "shop"},
      {"/data/shop/STOCK.dat", "/data/shop/", "STOCK.dat", "STOCK", "/data/shop", "data/shop"},
      {"\\data\\\\shop\\\\x", "/data//shop//", "x", "x", "/data//shop", "data//shop"},
      {"Memory\\t", "Memory/", "t", "t", "Memory", "Memory"},
      {"/t", "/", "t", "t", "", ""},
      // A drive colon ends the folder; after the last delimiter it stays in the parsed name.
      {"c:t", "c:", "t", "c:t", "c:", "c:"},
      {"c:\\t.dat", "c:/", "t.dat", "t", "c:", "c:"},
      {"a.dat/b.dat", "a.dat/", "b.dat", "b", "a.dat", "a.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TTableName cut = SplitTableName(c.text);
    EXPECT_EQ(cut.Folder, c.folder);
    EXPECT_EQ(cut.Name, c.written);
    const TTableName parsed = MakeTableName(c.text, ".dat");
    EXPECT_EQ(parsed.Folder, c.folder);
    // Only the given extension goes, in any letter case: stock.DAT becomes stock but stock.idx
    // stays whole.
    EXPECT_EQ(parsed.Name, c.name);
    EXPECT_EQ(parsed.HasFolder(), *c.folder != 0);
    // The path loses its trailing delimiters, so the folder / gives an empty path although
    // HasFolder is true.
    EXPECT_EQ(parsed.FolderPath(), c.path);
    // The database name also loses the leading delimiter: /data/shop/ gives data/shop. Doubled
    // delimiters inside are kept.
    EXPECT_EQ(parsed.DatabaseName(), c.database);
  }
}

TEST(TableName, KeepsLongNamesWholeForThePlainNameCheck) {
  const std::string longName(61, 'x');
  // Parsing must not shorten the name, or the check below would accept a cut name that stands for
  // a different table.
  EXPECT_EQ(MakeTableName(longName + ".dat", ".dat").Name, longName);
  EXPECT_FALSE(IsPlainTableName(MakeTableName("shop\\" + longName, ".dat").Name));
  // The substr leaves 60 characters, the longest length shown to pass; 61 fails above.
  EXPECT_TRUE(IsPlainTableName(MakeTableName("shop\\" + longName.substr(1), ".dat").Name));
}

} // namespace table_name_test
} // namespace qorvan
