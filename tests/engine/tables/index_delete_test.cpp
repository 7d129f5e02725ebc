/*
 * Drops indexes from a filled table and checks what remains: the index count, the root pages, the
 * free page chain and the keys of the surviving indexes. The last two tests compare the text dump
 * of an index with its space figures. Position 0 is the primary index and secondary indexes follow
 * from 1. Fill has to run before Add or PagesOf, because both work through the maintenance object
 * it creates.
 */
#include "tests/engine/tables/index_maintenance_fixture.h"

namespace qorvan {
namespace index_delete_test {

using test::MakeIndex;

class IndexDeleteTest : public test::IndexTableFixture {
protected:
  std::unique_ptr<TIndexMaintenance> maintenance;

  // `count` records with codes C0.. and quantities count-1 down to 0, the automatic primary index.
  void Fill(int count) {
    CreateTable();
    for (int i = 0; i < count; ++i)
      Append("C" + std::to_string(i), count - 1 - i);
    // Comes after the appends, so the primary index is built from records that already exist.
    maintenance = std::make_unique<TIndexMaintenance>(Data(), Index());
    maintenance->RebuildAutoPrimaryIndex();
  }

  void Add(const std::string& name, std::initializer_list<uint16_t> fields, bool unique = false) {
    TIndexDefinition definition = MakeIndex(name, fields, unique);
    // A failed ASSERT here ends only this helper; the calling test carries on.
    ASSERT_TRUE(maintenance->AddSecondaryIndex(definition, false));
  }

  int PagesOf(uint8_t pos) {
    const TIndexSpaceStats stats = maintenance->GetIndexSpaceStats(pos);
    return stats.InternalCount + stats.ExternalCount;
  }
};

TEST_F(IndexDeleteTest, DroppedIndexGivesItsPagesToTheFreeChain) {
  Fill(600);
  Add("ByQtde", {2});
  const int pages = PagesOf(1);
  // Makes sure the index spans several pages, so that a whole tree has to be freed, not just a
  // root.
  ASSERT_GT(pages, 3);
  const int32_t used = Index().IOBlocksUsed();

  // The name is matched despite the outer spaces and the different case.
  maintenance->DeleteIndex(" byqtde ");
  EXPECT_EQ(Index().IndexCount(), 0);
  EXPECT_EQ(Index().GetRootPageNumber(1), 0);
  EXPECT_EQ(FreePages(), pages);
  EXPECT_TRUE(Verifies(0, 600));

  Add("ByCodigo", {1}, true); // the freed pages are taken again before the file grows
  // Only the pages beyond the freed ones enlarge the file: with 20 freed and 23 needed it would
  // grow by 3, with 18 needed by none.
  EXPECT_EQ(Index().IOBlocksUsed(), used + std::max(0, PagesOf(1) - pages));
  EXPECT_TRUE(Verifies(1, 600));
}

TEST_F(IndexDeleteTest, DroppingTheDefinedPrimaryRebuildsTheAutomaticOne) {
  Fill(300);
  TIndexDefinition primary = MakeIndex("", {1}, true);
  ASSERT_TRUE(maintenance->AddPrimaryIndex(primary, false));
  EXPECT_FALSE(Index().AutoPrimaryIndex());
  EXPECT_TRUE(Verifies(0, 300));
  Add("ByQtde", {2});

  // The empty name selects the primary index.
  maintenance->DeleteIndex("");
  EXPECT_TRUE(Index().AutoPrimaryIndex());
  EXPECT_TRUE(Verifies(0, 300));
  std::vector<int32_t> physical(300);
  for (int i = 0; i < 300; ++i)
    physical[i] = i + 1;
  // Record order tells the automatic index from the dropped one: sorted by code the leaves would
  // start 1, 2, 11, since C10 follows C1.
  EXPECT_EQ(LeafRecords(0), physical);
  EXPECT_EQ(Index().IndexCount(), 1);
  EXPECT_TRUE(Verifies(1, 300));
  EXPECT_EQ(Data().RecordCount(), 300);
}

TEST_F(IndexDeleteTest, DroppingAMiddleIndexClosesTheGap) {
  Fill(200);
  Add("A", {1}, true);
  Add("B", {2});
  Add("C", {2, 1});
  const int32_t rootOfC = Index().GetRootPageNumber(3);
  maintenance->DeleteIndexByPos(2, true, true);
  EXPECT_EQ(Index().IndexCount(), 2);
  EXPECT_EQ(Index().GetIndexDefinition(2).IndexName, "C");
  // C moves from position 3 to 2 with its root page unchanged, so its tree is kept and not built
  // again.
  EXPECT_EQ(Index().GetRootPageNumber(2), rootOfC);
  EXPECT_EQ(Index().GetRootPageNumber(3), 0);
  EXPECT_TRUE(Verifies(1, 200));
  EXPECT_TRUE(Verifies(2, 200));
}

TEST_F(IndexDeleteTest, DroppingAllIndexesLeavesTheAutomaticPrimary) {
  Fill(100);
  TIndexDefinition primary = MakeIndex("", {1}, true);
  ASSERT_TRUE(maintenance->AddPrimaryIndex(primary, false));
  Add("A", {2});
  Add("B", {1, 2});
  Add("C", {2, 0xFFFF});
  maintenance->DeleteAllIndexes();
  EXPECT_EQ(Index().IndexCount(), 0);
  EXPECT_TRUE(Index().AutoPrimaryIndex());
  EXPECT_TRUE(Verifies(0, 100));
  EXPECT_EQ(Index().GetIndexDefinition(kTextIndexPos).IndexName, "Sys Text");

  try {
    maintenance->DeleteIndex("A");
    ADD_FAILURE() << "dropped an index that is gone";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.Message(),
              "QORVAN Engine Error # 10022 Invalid secondary index name 'A' specified for the table 'Stock'");
  }
}

TEST_F(IndexDeleteTest, DumpShowsEachPageAndItsEntries) {
  CreateTable();
  maintenance = std::make_unique<TIndexMaintenance>(Data(), Index());
  TIndexDefinition byCode = MakeIndex("ByCodigo", {1}, true, kcNone);
  ASSERT_TRUE(maintenance->AddSecondaryIndex(byCode, false));
  EXPECT_EQ(maintenance->DumpIndex(1), "");

  Append("B", 1);
  Append("A", 2);
  // Dropping and adding the index again builds it from the two records.
  maintenance->DeleteIndex("ByCodigo");
  byCode = MakeIndex("ByCodigo", {1}, true, kcNone);
  ASSERT_TRUE(maintenance->AddSecondaryIndex(byCode, false));
  const std::string rule(30, '=');
  const std::string page = std::to_string(Index().GetRootPageNumber(1));
  // Key order, not record order: A is record 2 yet comes first. The literals are split after \x01
  // because A and B are hex digits and would be read as part of the escape.
  EXPECT_EQ(maintenance->DumpIndex(1), "\r\n\r\nRoot/External Page # " + page + "\r\n" + rule +
                                           "\r\nKey Count: 2" + "\r\nTotal Page Size: 0\r\n" + rule + "\r\n" +
                                           "\x01"
                                           "A\r\n\r\nRow/Page Pointer: 2\r\n\r\n" +
                                           "\x01"
                                           "B\r\n\r\nRow/Page Pointer: 1\r\n\r\n");

  const TIndexSpaceStats used = maintenance->GetIndexSpaceStats(1);
  EXPECT_EQ(used.ExternalCount, 1);
  EXPECT_EQ(used.ExternalSpace, 2 * (12 + 4));
  EXPECT_EQ(used.KeyCount, 2);
  EXPECT_EQ(used.InternalCount, 0);
  const TIndexSpaceStats free = maintenance->GetIndexFreeSpaceStats(1);
  EXPECT_EQ(free.ExternalCount, 1);
  // Each entry takes 12 key bytes and a 4-byte record number, so two use 32 and leave 1011 - 32 =
  // 979.
  EXPECT_EQ(free.ExternalSpace, 1011 - 2 * (12 + 4));
}

TEST_F(IndexDeleteTest, DumpOfATallIndexListsRootThenChildrenInOrder) {
  Fill(400);
  Add("ByQtde", {2});
  const std::string dump = maintenance->DumpIndex(1);
  const TIndexSpaceStats used = maintenance->GetIndexSpaceStats(1);
  EXPECT_EQ(used.KeyCount, 400);
  // With internal pages present the root is not a leaf, so its heading below is "Root Page" and
  // not "Root/External Page".
  ASSERT_GT(used.InternalCount, 0);
  EXPECT_EQ(dump.find("\r\n\r\nRoot Page # " + std::to_string(Index().GetRootPageNumber(1))), 0u);
  size_t pages = 0;
  // The leading space keeps "Row/Page Pointer" lines out of the count, leaving one match per page
  // heading.
  for (size_t at = dump.find(" Page # "); at != std::string::npos; at = dump.find(" Page # ", at + 1))
    ++pages;
  EXPECT_EQ(pages, static_cast<size_t>(used.InternalCount + used.ExternalCount));
  // The leaf holding the smallest quantity (record 400, quantity 0) comes before any other leaf.
  const size_t firstLeaf = dump.find("External Page # ");
  // The search starts at the first leaf to pass over the pages listed before it. If record 400
  // were absent, find would return npos and the comparison would fail.
  EXPECT_LT(dump.find("Row/Page Pointer: 400\r\n", firstLeaf), dump.find("External Page # ", firstLeaf + 1));
}

} // namespace index_delete_test
} // namespace qorvan
