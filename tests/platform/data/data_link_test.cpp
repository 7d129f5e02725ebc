// Links as the widgets use them: an edit bound to one field, a grid whose window grows and shrinks,
// a disabled source.

#include "platform/data/data_source.h"
#include "platform/data/mem_table.h"

#include <gtest/gtest.h>

namespace platform {
namespace data_link_test {

std::unique_ptr<TMemTable> Table(int rows) {
  auto table = std::make_unique<TMemTable>();
  table->FieldDefs().Add("Id", ftInteger);
  table->FieldDefs().Add("Nome", ftString, 10);
  table->CreateDataSet();
  for (int i = 1; i <= rows; ++i) {
    table->AppendRecord({TVariant(i), TVariant("N" + std::to_string(i))});
  }
  table->First();
  return table;
}

// What an edit box does: show the field, take typed text, write it back when the dataset asks.
struct EditBox {
  TFieldDataLink link;
  std::string text;
  int refreshes = 0;
  EditBox(TDataSource& source, const std::string& field) {
    link.OnDataChange = [this] {
      ++refreshes;
      text = link.Field() != nullptr ? link.Field()->Text() : "";
    };
    link.OnUpdateData = [this] { link.Field()->SetText(text); };
    link.SetFieldName(field);
    link.SetDataSource(&source);
  }
  void Type(const std::string& typed) {
    if (link.Edit()) {
      text = typed;
      link.Modified();
    }
  }
};

TEST(DataLinks, AnEditShowsTheFieldAndWritesWhatWasTypedOnPost) {
  auto table = Table(3);
  TDataSource source;
  source.SetDataSet(table.get());
  EditBox edit(source, "nome");
  EXPECT_EQ(edit.link.Field(), &table->FieldByName("Nome"));
  EXPECT_EQ(edit.text, "N1");
  table->Next();
  EXPECT_EQ(edit.text, "N2");
  edit.Type("novo");
  EXPECT_EQ(table->State(), TDataSetState::dsEdit);
  EXPECT_TRUE(edit.link.Editing());
  table->Post();
  EXPECT_EQ(table->FieldByName("Nome").AsString(), "novo");
  EXPECT_FALSE(edit.link.Editing());
  // Moving away from an edit posts what was typed.
  edit.Type("outro");
  table->Next();
  table->Prior();
  EXPECT_EQ(edit.text, "outro");
  // Without AutoEdit typing starts nothing; a read-only link never edits.
  source.AutoEdit = false;
  edit.Type("x");
  EXPECT_EQ(table->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(edit.text, "outro");
  table->Close();
  EXPECT_EQ(edit.link.Field(), nullptr);
  EXPECT_EQ(edit.text, "");
}

class GridLink : public TDataLink {
public:
  std::vector<int> Shown() {
    std::vector<int> ids;
    TDataSet* ds = DataSet();
    for (int i = 0; i < RecordCount(); ++i) {
      int old = ds->SetActiveRecordIndex(i);
      ids.push_back(ds->FieldByName("Id").AsInteger());
      ds->SetActiveRecordIndex(old);
    }
    return ids;
  }
};

TEST(DataLinks, AGridWindowGrowsAndShrinksAroundTheCurrentRecord) {
  auto table = Table(10);
  TDataSource source;
  source.SetDataSet(table.get());
  GridLink grid;
  grid.SetDataSource(&source);
  table->SetRecNo(6);
  grid.SetBufferCount(4);
  EXPECT_EQ(grid.Shown(), (std::vector<int>{6, 7, 8, 9}));
  EXPECT_EQ(table->FieldByName("Id").AsInteger(), 6);
  table->MoveBy(3);
  EXPECT_EQ(grid.ActiveRecord(), 3);
  grid.SetBufferCount(2); // the current record stays inside the smaller window
  EXPECT_EQ(table->FieldByName("Id").AsInteger(), 9);
  EXPECT_EQ(grid.Shown(), (std::vector<int>{8, 9}));
  EXPECT_EQ(grid.ActiveRecord(), 1);
  grid.SetBufferCount(6);
  EXPECT_EQ(grid.Shown(), (std::vector<int>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(table->FieldByName("Id").AsInteger(), 9);
  table->Delete();
  EXPECT_EQ(table->FieldByName("Id").AsInteger(), 10);
  EXPECT_EQ(grid.Shown(), (std::vector<int>{4, 5, 6, 7, 8, 10}));
  source.SetEnabled(false);
  EXPECT_FALSE(grid.Active());
  source.SetEnabled(true);
  EXPECT_TRUE(grid.Active());
}

} // namespace data_link_test
} // namespace platform
