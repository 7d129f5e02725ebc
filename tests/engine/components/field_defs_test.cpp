// The table component's field definitions as a collection: definitions added, inserted, assigned and
// set, the class of field each makes and the fields made from them, over a table in a real folder.

#include "platform/data/db_error.h"
#include "platform/data/field.h"
#include "platform/data/field_defs.h"
#include "tests/engine/components/components_fixture.h"
#include "tests/support/error_capture.h"

#include <functional>

namespace qorvan::test {
namespace field_defs_test {

using platform::TFieldAttribute;

// The names come back in position order, so one vector comparison checks order and count together;
// an empty collection gives an empty vector.
std::vector<std::string> Names(const TQORVANFieldDefs& defs) {
  std::vector<std::string> names;
  for (int i = 0; i < defs.Count(); ++i)
    names.push_back(defs[i].Name);
  return names;
}

// Runs in memory: the table has a name but is not opened or created. The steps build on one
// another through the references added and price, which end up at positions 2 and 3, so moving a
// step changes what later checks see.
TEST(EngineFieldDefsCollection, DefinitionsAreAddedInsertedAssignedAndSet) {
  TQORVANTable table;
  table.SetName("Estoque");
  TQORVANFieldDefs& defs = table.TableFieldDefs();
  defs.Add("Codigo", platform::ftString, 10);
  TQORVANFieldDef& added = defs.AddFieldDef();
  EXPECT_EQ(added.Collection(), &defs);
  EXPECT_EQ(added.Name, "");
  EXPECT_EQ(added.DataType, platform::ftUnknown);
  added.Name = "Qtde";
  added.SetDataType(platform::ftInteger);
  TQORVANFieldDef& inserted = defs.InsertFieldDef(0);
  inserted.Name = "ID";
  inserted.SetDataType(platform::ftAutoInc);
  EXPECT_EQ(Names(defs), (std::vector<std::string>{"ID", "Codigo", "Qtde"}));
  EXPECT_EQ(&defs[2], &added); // a definition stays where it is as others come
  // Both positions lie outside a collection of three. The message starts with the owning table's
  // name, and the count that follows shows that a refused insert leaves no empty definition
  // behind.
  EXPECT_EQ(ErrorMessageOf([&] { defs.InsertFieldDef(4); }), "Estoque: List index out of bounds");
  EXPECT_EQ(ErrorMessageOf([&] { defs.InsertFieldDef(-1); }), "Estoque: List index out of bounds");
  EXPECT_EQ(defs.Count(), 3);

  // From the dataset's definition: its values, the engine attributes kept.
  TQORVANFieldDef& price = defs.AddFieldDef();
  price.Description = "Preço";
  platform::TFieldDef plain;
  plain.Name = "Preco";
  plain.DataType = platform::ftBCD;
  plain.Size = 2;
  plain.FieldNo = 7;
  plain.Attributes = {TFieldAttribute::faRequired};
  price.Assign(plain);
  EXPECT_EQ(price.Name, "Preco");
  EXPECT_EQ(price.DataType, platform::ftBCD);
  EXPECT_EQ(price.Size, 2);
  EXPECT_EQ(price.FieldNo, 7);
  EXPECT_TRUE(price.Required());
  EXPECT_EQ(price.Description, "Preço");
  // A size the type cannot have is refused and changes nothing.
  plain.DataType = platform::ftString;
  // Type, size and name change together, so a copy that stopped halfway would show in the name or
  // the type and not just in the refused size.
  plain.Size = 600;
  plain.Name = "Longo";
  EXPECT_EQ(ErrorMessageOf([&] { price.Assign(plain); }), "Invalid field size");
  EXPECT_EQ(price.Name, "Preco");
  EXPECT_EQ(price.DataType, platform::ftBCD);

  // From an engine definition, and through the item setter: every value.
  TQORVANFieldDef source;
  source.Name = "Nome";
  source.SetDataType(platform::ftFixedChar);
  source.SetSize(12);
  source.Attributes = {TFieldAttribute::faReadonly};
  source.DefaultValue = "sem nome";
  source.MinValue = "A";
  source.MaxValue = "Z";
  source.Description = "Nome do item";
  source.CharCase = TFieldCharCase::fcUpperCase;
  // Position 2 is the definition that added refers to. Its values are overwritten in place: the
  // object and its collection stay, so added reads Nome from here on.
  defs.SetFieldDef(2, source);
  const TQORVANFieldDef& set = defs[2];
  EXPECT_EQ(set.Collection(), &defs);
  EXPECT_EQ(set.Name, "Nome");
  EXPECT_EQ(set.DataType, platform::ftFixedChar);
  EXPECT_EQ(set.Size, 12);
  EXPECT_EQ(set.Attributes, platform::TFieldAttributes{TFieldAttribute::faReadonly});
  EXPECT_EQ(set.DefaultValue + set.MinValue + set.MaxValue + set.Description, "sem nomeAZNome do item");
  EXPECT_EQ(set.CharCase, TFieldCharCase::fcUpperCase);
  platform::TFieldDef back;
  // Both start away from their defaults, so the checks below show that AssignTo resets them to 0
  // and false and does not leave old values in the target.
  back.Precision = 5;
  back.InternalCalcField = true;
  set.AssignTo(back);
  EXPECT_EQ(back.Name, "Nome");
  EXPECT_EQ(back.DataType, platform::ftFixedChar);
  EXPECT_EQ(back.Size, 12);
  EXPECT_EQ(back.Precision, 0);
  EXPECT_FALSE(back.InternalCalcField);
  EXPECT_TRUE(back.ReadOnly());

  // The class of field each type makes; none outside a collection or for a type no field holds.
  const std::pair<platform::TFieldType, const char*> classes[] = {{platform::ftString, "TStringField"},
                                                                  {platform::ftFixedChar, "TStringField"},
                                                                  {platform::ftInteger, "TIntegerField"},
                                                                  {platform::ftAutoInc, "TAutoIncField"},
                                                                  {platform::ftBCD, "TBCDField"},
                                                                  {platform::ftMemo, "TMemoField"},
                                                                  {platform::ftBlob, "TBlobField"},
                                                                  {platform::ftDateTime, "TDateTimeField"},
                                                                  {platform::ftADT, nullptr},
                                                                  {platform::ftUnknown, nullptr}};
  // One definition is retyped for each row, and a null class is compared as none. The last row has
  // to stay ftUnknown, because the CreateField check after the loop relies on that type.
  for (const auto& [type, name] : classes) {
    added.SetDataType(type);
    const platform::TFieldClass* fieldClass = added.FieldClass();
    EXPECT_EQ(fieldClass ? std::string(fieldClass->ClassName) : "none", name ? name : "none") << int(type);
  }
  EXPECT_EQ(ErrorMessageOf([&] { added.CreateField(); }), "Estoque: Field 'Nome' is of an unknown type");
  // The copy has the type ftAutoInc, which gave a class above, yet it has no collection and so no
  // field class.
  TQORVANFieldDef loose = defs[0];
  EXPECT_EQ(loose.Collection(), nullptr);
  EXPECT_EQ(loose.FieldClass(), nullptr);
  TQORVANFieldDefs unowned;
  // The type is a valid one, so the error comes from the missing owner alone.
  EXPECT_EQ(ErrorMessageOf([&] { unowned.Add("X", platform::ftInteger).CreateField(); }),
            "Missing DataSet property");

  // An index definition keeps its raw key text, field list or expression.
  TQORVANIndexDef& byExpression = table.IndexDefs().AddIndexDef();
  byExpression.SetFieldExpression("UPPER(Nome)");
  // With ixExpression among the options, GetFields answers an empty text, so an expression is not
  // taken for a list of fields.
  byExpression.Options.insert(platform::TIndexOption::ixExpression);
  EXPECT_EQ(byExpression.FieldExpression(), "UPPER(Nome)");
  EXPECT_EQ(byExpression.GetFields(), "");
}

using EngineFieldDefsTable = ComponentsTest;

// Three components share the files of itens: creator writes them, table reads the definitions and
// makes fields from them, and writer adds the row and checks the edit. CreateField has to come
// before table is opened.
TEST_F(EngineFieldDefsTable, DefinitionsMadeThroughTheCollectionCreateTheTableAndItsFields) {
  auto creator = MakeTable("itens");
  TQORVANFieldDefs& defs = creator->TableFieldDefs();
  defs.Add("Codigo", platform::ftString, 10, true);
  TQORVANFieldDef& id = defs.InsertFieldDef(0);
  id.Name = "ID";
  id.SetDataType(platform::ftAutoInc);
  TQORVANFieldDef& name = defs.AddFieldDef();
  name.Name = "Nome";
  name.SetDataType(platform::ftFixedChar);
  name.SetSize(12);
  platform::TFieldDef plain;
  plain.Name = "Qtde";
  plain.DataType = platform::ftInteger;
  defs.AddFieldDef().Assign(plain);
  creator->CreateTable();

  // Read back from the files by another component.
  auto table = MakeTable("itens");
  table->FieldDefs().Update();
  TQORVANFieldDefs& read = table->TableFieldDefs();
  EXPECT_EQ(Names(read), (std::vector<std::string>{"ID", "Codigo", "Nome", "Qtde"}));
  EXPECT_EQ(read.Find("ID").DataType, platform::ftAutoInc);
  EXPECT_TRUE(read.Find("Codigo").Required());
  EXPECT_EQ(read.Find("Nome").DataType, platform::ftFixedChar);
  EXPECT_EQ(read.Find("Nome").Size, 12);

  // Fields made from the definitions become the closed table's fields.
  read.Find("Codigo").Attributes.insert(TFieldAttribute::faReadonly);
  // Codigo was marked read-only just above, in this component's definition and not in the files,
  // so writer can still fill it.
  platform::TField& code = read.Find("Codigo").CreateField();
  platform::TField& fixed = read.Find("Nome").CreateField();
  platform::TField& qty = read.Find("Qtde").CreateField();
  EXPECT_EQ(code.DataSet(), table.get());
  EXPECT_EQ(code.DataType(), platform::ftString);
  EXPECT_EQ(code.Size(), 10);
  EXPECT_TRUE(code.Required());
  EXPECT_TRUE(code.ReadOnly());
  EXPECT_FALSE(code.FixedChar());
  EXPECT_TRUE(fixed.FixedChar());
  EXPECT_FALSE(qty.Required());
  EXPECT_EQ(ErrorMessageOf([&] { read.Find("Qtde").CreateField(); }), "Duplicate field name 'Qtde'");
  EXPECT_EQ(table->Fields().Count(), 3);

  auto writer = MakeTable("itens");
  writer->Open();
  // Values follow the definition order ID, Codigo, Nome, Qtde; the empty first one leaves ID to
  // its autoincrement type.
  writer->AppendRecord({platform::TVariant(), platform::TVariant(std::string("C1")),
                        platform::TVariant(std::string("lápis")), platform::TVariant(4)});
  table->Open();
  // Opening keeps the three fields made by hand and does not add one for ID, so code, fixed and
  // qty stay usable.
  EXPECT_EQ(table->Fields().Count(), 3);
  EXPECT_EQ(code.AsString(), "C1");
  EXPECT_EQ(fixed.AsString(), "lápis");
  EXPECT_EQ(qty.AsInteger(), 4);
  table->Edit();
  // The refusal leaves the record in edit state, so the change to Qtde can still be posted.
  EXPECT_EQ(ErrorMessageOf([&] { code.SetAsString("C2"); }), "Field 'Codigo' cannot be modified");
  qty.SetAsInteger(5);
  table->Post();
  // ID has no field yet, so the open table is the reason for the refusal, not a duplicate name.
  EXPECT_EQ(ErrorMessageOf([&] { read.Find("ID").CreateField(); }),
            "Cannot perform this operation on an open dataset");
  writer->Refresh();
  EXPECT_EQ(writer->FieldByName("Qtde").AsInteger(), 5);
}

} // namespace field_defs_test
} // namespace qorvan::test
