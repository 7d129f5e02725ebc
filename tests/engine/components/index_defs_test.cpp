/*
 * Checks the rules that keep an index definition's fields, options and descending fields in step,
 * and how definitions are copied and owned. The first tests work on loose definitions; the next
 * ones give index and field collections an owner and read the errors raised in its name. The last
 * test goes through real table files: one component creates the table from definitions built with
 * the setters, and a second one reads the index back, so what it sees came from storage.
 */
#include "engine/components/index_defs.h"
#include "engine/components/table.h"
#include "platform/data/db_error.h"
#include "tests/engine/components/session_kinds_fixture.h"

#include <gtest/gtest.h>

namespace qorvan::test {
namespace index_defs_test {

using platform::TIndexOption;
using platform::TIndexOptions;

// Members are written directly, so descFields does not bring ixDescending with it and the options
// stay exactly as passed.
TQORVANIndexDef Def(const std::string& fields, TIndexOptions options, const std::string& descFields = "") {
  TQORVANIndexDef def;
  def.Fields = fields;
  def.Options = std::move(options);
  def.DescFields = descFields;
  return def;
}

TEST(EngineIndexDefs, SettersKeepFieldsOptionsAndDescendingFieldsConsistent) {
  TQORVANIndexDef expression = Def("Upper(Nome)", {TIndexOption::ixExpression});
  EXPECT_EQ(expression.GetFields(), "");
  expression.SetFields("Upper(Nome)"); // the same text still turns the expression into a field list
  EXPECT_EQ(expression.Options, TIndexOptions{});
  EXPECT_EQ(expression.GetFields(), "Upper(Nome)");

  TQORVANIndexDef unique = Def("Nome", {TIndexOption::ixUnique});
  // Naming descending fields adds ixDescending to the options already there; clearing them further
  // down does not take it out again.
  unique.SetDescFields("NOME");
  EXPECT_EQ(unique.Options, (TIndexOptions{TIndexOption::ixUnique, TIndexOption::ixDescending}));
  unique.SetDescFields("");
  EXPECT_EQ(unique.DescFields, "");
  EXPECT_TRUE(unique.Has(TIndexOption::ixDescending));

  struct Case {
    const char* descBefore;
    TIndexOptions options;
    const char* descAfter;
  };
  // ixDescending with no descending fields takes over the whole list, A;B; a list already given,
  // B, is kept; without ixDescending an empty list stays empty.
  for (const Case& c :
       {Case{"", {TIndexOption::ixDescending}, "A;B"}, Case{"B", {TIndexOption::ixDescending}, "B"},
        Case{"", {TIndexOption::ixUnique}, ""}}) {
    TQORVANIndexDef def = Def("A;B", {}, c.descBefore);
    def.SetOptions(c.options);
    EXPECT_EQ(def.Options, c.options);
    EXPECT_EQ(def.DescFields, c.descAfter) << c.descBefore;
  }
}

TEST(EngineIndexDefs, UnnamedPrimaryIndexShowsAsPrimary) {
  // The primary label needs both an empty name and ixPrimary; a unique index without a name shows
  // an empty text.
  EXPECT_EQ(Def("ID", {TIndexOption::ixPrimary}).DisplayName(), "<Primary>");
  EXPECT_EQ(Def("ID", {TIndexOption::ixUnique}).DisplayName(), "");
  TQORVANIndexDef named = Def("ID", {TIndexOption::ixPrimary});
  named.Name = "Chave";
  EXPECT_EQ(named.DisplayName(), "Chave");
}

TEST(EngineIndexDefs, AssignAndAssignToCarryTheDefinitionBetweenBothKinds) {
  platform::TIndexDef plain;
  plain.Name = "PorNome";
  plain.Fields = "Nome;ID";
  plain.DescFields = "ID";
  plain.Options = {TIndexOption::ixUnique};

  // Starts with an option, a descending field, a compression and a flag that differ from the
  // expected result, so anything left over from before Assign would show.
  TQORVANIndexDef engine = Def("X", {TIndexOption::ixExpression}, "X");
  engine.Compression = TIndexCompression::icFull;
  engine.NoKeyStatistics = true;
  engine.Assign(plain);
  EXPECT_EQ(engine.Name, "PorNome");
  EXPECT_EQ(engine.GetFields(), "Nome;ID");
  EXPECT_EQ(engine.DescFields, "ID");
  // The descending fields add ixDescending, then the options are set as given.
  EXPECT_EQ(engine.Options, TIndexOptions{TIndexOption::ixUnique});
  EXPECT_EQ(engine.Compression, TIndexCompression::icNone);
  EXPECT_FALSE(engine.NoKeyStatistics);

  TQORVANIndexDef source = Def("Upper(Nome)", {TIndexOption::ixExpression, TIndexOption::ixCaseInsensitive});
  source.Name = "PorExpressao";
  source.Compression = TIndexCompression::icTrailingByte;
  source.NoKeyStatistics = true;
  TQORVANIndexDef copy;
  // Unlike SetFields, copying from the same kind keeps ixExpression, so the text stays an
  // expression.
  copy.Assign(source);
  EXPECT_EQ(copy.Name, "PorExpressao");
  EXPECT_EQ(copy.Fields, "Upper(Nome)"); // the expression survives the copy
  EXPECT_EQ(copy.Options, source.Options);
  EXPECT_EQ(copy.Compression, TIndexCompression::icTrailingByte);
  EXPECT_TRUE(copy.NoKeyStatistics);

  platform::TIndexDef back;
  // The raw text goes across, not the empty answer GetFields gives for an expression.
  source.AssignTo(back);
  EXPECT_EQ(back.Name, "PorExpressao");
  EXPECT_EQ(back.Fields, "Upper(Nome)");
  EXPECT_EQ(back.DescFields, "");
  EXPECT_EQ(back.Options, source.Options);
}

TEST(EngineIndexDefs, OnlyATableMayOwnTheCollection) {
  platform::TComponent stranger;
  try {
    TQORVANIndexDefs defs(&stranger);
    ADD_FAILURE() << "a plain component owner was accepted";
  } catch (const platform::EInvalidCast& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid class typecast");
  }

  TQORVANTable table;
  table.SetName("Estoque");
  TQORVANIndexDefs defs(&table);
  TQORVANIndexDef& added = defs.AddIndexDef();
  EXPECT_EQ(defs.Count(), 1);
  EXPECT_EQ(added.Name, "");
  EXPECT_TRUE(added.Options.empty());
  defs.Add("PorNome", "Nome");
  // Errors are raised for the owning table.
  try {
    // Names clash regardless of case: pornome meets PorNome, and the message quotes the name as it
    // was passed.
    defs.Add("pornome", "ID");
    ADD_FAILURE() << "a duplicate index name was accepted";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Estoque: Duplicate index name 'pornome'");
  }
}

TEST(EngineFieldDefs, OnlyATableMayOwnTheCollectionAndItsErrorsNameIt) {
  platform::TComponent stranger;
  EXPECT_THROW(TQORVANFieldDefs defs(&stranger), platform::EInvalidCast);

  TQORVANTable table;
  table.SetName("Estoque");
  TQORVANFieldDefs& defs = table.TableFieldDefs();
  EXPECT_EQ(defs.DataSet(), &table);
  try {
    defs.Add("", platform::ftInteger);
    ADD_FAILURE() << "an unnamed field was accepted";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Estoque: Field name missing");
  }
  EXPECT_EQ(defs.Count(), 0);
  // A copy assigned to the table's collection brings definitions, not another owner.
  TQORVANFieldDefs loose;
  loose.Add("Nome", platform::ftString);
  defs = loose;
  EXPECT_EQ(defs.Count(), 1);
  EXPECT_EQ(defs.DataSet(), &table);
  // An unknown name throws, so Find cannot be used to test for a field.
  EXPECT_THROW(defs.Find("Outro"), platform::EDatabaseError);
}

using EngineIndexDefsTable = SessionKindsTest;
QORVAN_ON_BOTH_SESSION_KINDS(EngineIndexDefsTable);

TEST_P(EngineIndexDefsTable, ADefinitionBuiltThroughItsSettersCreatesThatIndex) {
  auto table = MakeCreatingTable("setters");
  table->FieldDefs().Add("ID", platform::ftInteger);
  table->FieldDefs().Add("Nome", platform::ftString, 20);
  TQORVANIndexDef& primary = table->IndexDefs().AddIndexDef();
  primary.SetFields("ID");
  primary.SetOptions({TIndexOption::ixPrimary});
  TQORVANIndexDef& byName = table->IndexDefs().AddIndexDef();
  byName.Name = "PorNome";
  byName.SetFields("Nome;ID");
  // The fields have to be set first: ixDescending fills the empty descending list from them, which
  // gives the Nome;ID read back below.
  byName.SetOptions({TIndexOption::ixDescending});
  table->CreateTable();

  auto reader = MakeTable("setters");
  // The returned names are dropped; the call is there to fill IndexDefs from the files before Find
  // looks in it.
  reader->GetIndexNames();
  EXPECT_EQ(reader->IndexDefs().Find("").DisplayName(), "<Primary>");
  const TQORVANIndexDef& read = reader->IndexDefs().Find("PorNome");
  EXPECT_EQ(read.GetFields(), "Nome;ID");
  EXPECT_EQ(read.DescFields, "Nome;ID");
  EXPECT_TRUE(read.Has(TIndexOption::ixDescending));
}

} // namespace index_defs_test
} // namespace qorvan::test
