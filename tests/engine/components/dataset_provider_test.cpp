// Engine datasets under a provider: changes of a client copy applied through update SQL with OLD_
// parameters, inside a provider transaction.

#include "engine/components/query.h"
#include "platform/data/client_dataset.h"
#include "platform/data/db_error.h"
#include "platform/data/provider.h"
#include "tests/engine/components/session_kinds_fixture.h"

#include <map>
#include <tuple>

namespace qorvan::test {
namespace dataset_provider_test {

using platform::TUpdateKind;

// The smallest update object that can serve a dataset: one text per kind of change, and an empty
// text for a kind without an entry.
class TUpdateSQL : public TQORVANDataSetUpdateObject {
public:
  TQORVANDataSet* DataSet() const override { return FDataSet; }
  void SetDataSet(TQORVANDataSet* dataSet) override { FDataSet = dataSet; }
  // Looks the kind up with find, since this method is const and operator[] would add an entry. An
  // unset kind, such as an insert in the test below, gives the empty string.
  std::string SQL(TUpdateKind kind) const override {
    auto found = Texts.find(kind);
    return found == Texts.end() ? std::string() : found->second;
  }
  std::map<TUpdateKind, std::string> Texts;

private:
  // The dataset served at present. It is not owned, and it changes whenever SetUpdateObject hands
  // this object to another dataset.
  TQORVANDataSet* FDataSet = nullptr;
};

using DatasetProvider = SessionKindsTest;
QORVAN_ON_BOTH_SESSION_KINDS(DatasetProvider);

// Two edits go through the modify text. A's stored row still matches its old values; B's was
// changed meanwhile, so its WHERE finds no row and the change is reported, not written.
TEST_P(DatasetProvider, UpdateSqlBindsOldAndNewValuesAndRefusesAChangedRecord) {
  CreateEstoque();
  {
    auto table = MakeTable();
    table->Open();
    Insert(*table, "A", 3);
    Insert(*table, "B", 20);
  }
  auto source = MakeTable();
  // Walks the source by Codigo, so First below lands on A and Next on B.
  source->SetIndexName("PorCodigo");
  TUpdateSQL update;
  // Nome is set only by this text, so "via update" in the result proves that the change went
  // through it. The second condition compares the quantity as the client first read it, and its
  // lower-case old_ must bind like OLD_.
  update.Texts[TUpdateKind::ukModify] =
      "UPDATE estoque SET Codigo = :Codigo, Qtde = :Qtde, Nome = 'via update' WHERE ID = :OLD_ID AND Qtde = "
      ":old_Qtde";
  update.Texts[TUpdateKind::ukDelete] = "DELETE FROM estoque WHERE ID = :OLD_ID";
  source->SetUpdateObject(&update);
  EXPECT_EQ(update.DataSet(), source.get());
  // An object serves one dataset: taking it over leaves the first without one.
  auto other = MakeTable();
  other->SetUpdateObject(&update);
  EXPECT_EQ(source->UpdateObject(), nullptr);
  // The object goes back to source, because the provider applies its updates through that dataset.
  source->SetUpdateObject(&update);
  EXPECT_EQ(other->UpdateObject(), nullptr);

  platform::TDataSetProvider provider;
  provider.SetDataSet(source.get());
  std::vector<std::string> errors;
  // Collects the messages for the comparison below; the handler only records, so the outcome is
  // left to the provider.
  provider.OnUpdateError = [&](platform::TDataSetProvider&, const platform::EUpdateError& error,
                               TUpdateKind) { errors.push_back(error.what()); };
  platform::TClientDataSet client;
  client.SetProvider(&provider);
  client.Open();
  ASSERT_EQ(client.RecordCount(), 2);
  client.First();
  client.Edit();
  // Codigo and Qtde both change on A, so the :Codigo and :Qtde parameters must carry the new
  // values while :old_Qtde still carries 3.
  client.FieldByName("Codigo").SetAsString("A9");
  client.FieldByName("Qtde").SetAsInteger(4);
  client.Post();
  client.Next();
  client.Edit();
  client.FieldByName("Qtde").SetAsInteger(21);
  client.Post();
  // Another writer changes B after the copy was taken.
  EXPECT_EQ(database->Execute("UPDATE estoque SET Qtde = 50 WHERE Codigo = 'B'"), 1);

  // With -1 the number of errors is not limited, so B's failure does not undo A's change. The
  // result is the count of errors: A matches ID and Qtde 3, B looks for 20 and finds 50, which
  // makes 1.
  EXPECT_EQ(client.ApplyUpdates(-1), 1);
  EXPECT_EQ(errors, std::vector<std::string>{"Record not found or changed by another user"});
  // The provider opened a transaction of its own for the updates and must have ended it, even with
  // an error among them.
  EXPECT_FALSE(database->InTransaction());
  auto check = MakeTable();
  check->SetIndexName("PorCodigo");
  check->Open();
  // Read through a fresh table, so the rows are those stored and not the client's copy: A carries
  // the new values, B the other writer's 50 and an untouched Nome.
  std::vector<std::tuple<std::string, int, std::string>> rows;
  for (check->First(); !check->Eof(); check->Next())
    rows.emplace_back(check->FieldByName("Codigo").AsString(), check->FieldByName("Qtde").AsInteger(),
                      check->FieldByName("Nome").AsString());
  EXPECT_EQ(rows,
            (std::vector<std::tuple<std::string, int, std::string>>{{"A9", 4, "via update"}, {"B", 50, ""}}));
}

// The table is never opened before the statements run, so the PS methods have to reach the
// database without an active dataset.
TEST_P(DatasetProvider, ProviderTransactionKeepsTheDatabaseInUse) {
  CreateEstoque();
  auto table = MakeTable();
  EXPECT_FALSE(table->PSInTransaction());
  table->PSStartTransaction();
  EXPECT_TRUE(table->PSInTransaction());
  EXPECT_EQ(table->PSExecuteStatement("INSERT INTO estoque (Codigo, Qtde) VALUES ('T', 1)", nullptr, nullptr),
            1);
  // False ends the transaction by rolling back, which is why the row T is missing from the final
  // list.
  table->PSEndTransaction(false);
  EXPECT_FALSE(database->InTransaction());
  platform::TParams params;
  // Without a transaction around it the statement stands by itself; its named parameter :c
  // supplies the code U.
  params.CreateParam(platform::ftString, "c").SetAsString("U");
  EXPECT_EQ(table->PSExecuteStatement("INSERT INTO estoque (Codigo, Qtde) VALUES (:c, 2)", &params, nullptr),
            1);
  table->Open();
  EXPECT_EQ(Codes(*table), std::vector<std::string>{"U"});
}

// No update object is set here, so the provider has to build its own statements and find the
// record by the key fields ID.
TEST_P(DatasetProvider, AClientCopyOfATableResolvesByItsFirstUniqueIndexWhoseFieldsItHas) {
  CreateEstoque();
  {
    auto table = MakeTable();
    table->Open();
    Insert(*table, "A", 3);
    Insert(*table, "B", 20);
  }
  auto source = MakeTable();
  platform::TDataSetProvider provider;
  provider.SetDataSet(source.get());
  EXPECT_EQ(provider.KeyFields(), "ID") << "a table without fields yet takes its first unique index";
  EXPECT_EQ(source->PSGetTableName(), "estoque");
  // An empty command text must not wipe the table name; the client opened below still reads
  // estoque.
  source->PSSetCommandText("");
  EXPECT_EQ(source->TableName(), "estoque");

  platform::TClientDataSet client;
  client.SetProvider(&provider);
  client.Open();
  ASSERT_EQ(client.RecordCount(), 2);
  // Locates B by value, so the edit does not depend on the order in which the copy arrived.
  ASSERT_TRUE(client.Locate("Codigo", platform::TVariant("B"), {}));
  client.Edit();
  client.FieldByName("Qtde").SetAsInteger(21);
  client.Post();
  // ID is left unset in the new record, so the insert has to work without a key value from the
  // client.
  client.Append();
  client.FieldByName("Codigo").SetAsString("C");
  client.FieldByName("Qtde").SetAsInteger(7);
  client.Post();
  // Zero tolerates no error, and the zero returned means that both the changed and the added
  // record were written.
  EXPECT_EQ(client.ApplyUpdates(0), 0);
  auto check = MakeTable();
  check->SetIndexName("PorCodigo");
  check->Open();
  std::vector<std::pair<std::string, int>> rows;
  for (check->First(); !check->Eof(); check->Next())
    rows.emplace_back(check->FieldByName("Codigo").AsString(), check->FieldByName("Qtde").AsInteger());
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, int>>{{"A", 3}, {"B", 21}, {"C", 7}}));
}

TEST_P(DatasetProvider, ATableOffersTheOrderOfItsActiveIndexElseItsPrimaryIndex) {
  CreateEstoque();
  struct Case {
    std::string indexName, indexFieldNames, order;
  };
  // The three cases are a named index, an order given by field names, and neither, where the
  // primary index on ID decides.
  for (const Case& c : std::vector<Case>{{"PorCodigo", "", "Codigo"}, {"", "Qtde", "Qtde"}, {"", "", "ID"}}) {
    SCOPED_TRACE(c.order);
    auto source = MakeTable();
    if (!c.indexName.empty())
      source->SetIndexName(c.indexName);
    if (!c.indexFieldNames.empty())
      source->SetIndexFieldNames(c.indexFieldNames);
    source->Open();
    platform::TDataSetProvider provider;
    provider.SetDataSet(source.get());
    std::string fields, descFields;
    provider.DefaultOrder(fields, descFields);
    EXPECT_EQ(fields, c.order);
  }
  // A table that is not there offers neither order nor key.
  auto missing = MakeTable("faltando");
  // A null order tells the caller that there is none; the missing table must not raise an error
  // here.
  EXPECT_EQ(missing->PSGetDefaultOrder(), nullptr);
  EXPECT_EQ(missing->PSGetKeyFields(), "");
}

TEST_P(DatasetProvider, ProviderParametersLimitATableToTheKeysTheyGive) {
  CreateEstoque();
  auto source = MakeTable();
  source->SetIndexName("PorQtde");
  source->Open();
  // Two records share Qtde 20, so a range on that value has to return both, in index order.
  for (const auto& [code, qty] :
       std::vector<std::pair<std::string, int>>{{"A", 3}, {"B", 20}, {"C", 20}, {"D", 7}})
    Insert(*source, code, qty);
  // Closed on purpose: the first PSSetParams must open the table by itself. In the second round it
  // is already open and the range is set anew.
  source->Close();
  // Unnamed: the key field at its position; named: the field of that name.
  for (const std::string& name : {std::string(), std::string("Qtde")}) {
    SCOPED_TRACE(name);
    platform::TParams params;
    params.CreateParam(platform::ftInteger, name).SetValue(platform::TVariant(int32_t{20}));
    source->PSSetParams(params);
    EXPECT_TRUE(source->Active());
    EXPECT_TRUE(source->Ranged());
    EXPECT_EQ(Codes(*source), (std::vector<std::string>{"B", "C"}));
  }
  platform::TParams tooMany;
  tooMany.CreateParam(platform::ftInteger, "").SetValue(platform::TVariant(int32_t{1}));
  tooMany.CreateParam(platform::ftInteger, "").SetValue(platform::TVariant(int32_t{2}));
  // PorQtde has one key field, so a second unnamed parameter has no position to go to. The call is
  // refused before the current range is touched.
  EXPECT_THROW(source->PSSetParams(tooMany), platform::EDatabaseError);
  EXPECT_EQ(source->State(), platform::TDataSetState::dsBrowse);
  EXPECT_EQ(Codes(*source), (std::vector<std::string>{"B", "C"})) << "the range as it was";
  // An empty list lifts the range, and all four records come back by Qtde: 3, 7, 20, 20.
  source->PSSetParams(platform::TParams{});
  EXPECT_FALSE(source->Ranged());
  EXPECT_EQ(Codes(*source), (std::vector<std::string>{"A", "D", "B", "C"}));
}

} // namespace dataset_provider_test
} // namespace qorvan::test
