// The framework's supporting pieces: field and index definitions, string lists, collections, the
// connection base, components that forget each other, and the exception hook.

#include "platform/data/client_dataset.h"
#include "platform/data/collection.h"
#include "platform/data/connection.h"
#include "platform/data/hooks.h"
#include "platform/data/provider.h"
#include "platform/data/string_list.h"
#include "tests/platform/data/vector_dataset.h"
#include "tests/support/error_capture.h"

#include <gtest/gtest.h>

using qorvan::test::ErrorMessageOf;

namespace platform::testing {
namespace support_test {

// A refused Add leaves the list as it was, so the count stays at 1. FieldNo counts from 1, while
// IndexOf positions count from 0.
TEST(Definitions, FieldDefinitionsRefuseMissingAndDuplicateNames) {
  TFieldDefs defs;
  defs.Add("Nome", ftString, 20, true);
  EXPECT_EQ(ErrorMessageOf([&] { defs.Add("", ftInteger); }), "Field name missing");
  EXPECT_EQ(ErrorMessageOf([&] { defs.Add("NOME", ftInteger); }), "Duplicate field name 'NOME'");
  EXPECT_EQ(ErrorMessageOf([&] { defs.Find("Codigo"); }), "Field 'Codigo' not found");
  EXPECT_EQ(defs.Count(), 1);
  EXPECT_TRUE(defs.Find("nome").Required());
  EXPECT_EQ(defs.Find("nome").FieldNo, 1);
}

// The flag asks for a case-insensitive index: "B" with true finds CI, while "A" with true finds
// nothing because neither index on A has that option. The expression index is passed over even
// though its field list equals "A;C".
TEST(Definitions, IndexForFieldsPrefersAnExactMatchThenAPrefix) {
  TIndexDefs defs;
  defs.Add("AB", "A;B");
  defs.Add("A", "A");
  defs.Add("Expr", "A;C", {TIndexOption::ixExpression});
  defs.Add("CI", "B", {TIndexOption::ixCaseInsensitive});
  EXPECT_EQ(defs.GetIndexForFields("A", false)->Name, "A");
  EXPECT_EQ(defs.GetIndexForFields("a;b", false)->Name, "AB");
  EXPECT_EQ(defs.GetIndexForFields("A;C", false), nullptr);
  EXPECT_EQ(defs.GetIndexForFields("B", true)->Name, "CI");
  EXPECT_EQ(defs.GetIndexForFields("A", true), nullptr);
  // With the exact match gone, the same request has to fall back on a longer index that begins
  // with A.
  defs.Delete(defs.IndexOf("A"));
  EXPECT_EQ(defs.GetIndexForFields("A", false)->Name, "AB"); // second pass: a prefix of A;B
  EXPECT_EQ(ErrorMessageOf([&] { defs.FindIndexForFields("C"); }), "No index for fields 'C'");
  EXPECT_EQ(ErrorMessageOf([&] { defs.Add("ab", "B"); }), "Duplicate index name 'ab'");
  // The last argument lists the descending fields. It names B, the only field of the index, and
  // that sets ixDescending although the options passed are empty.
  EXPECT_TRUE(defs.Add("D", "B", {}, "B").Has(TIndexOption::ixDescending));
}

TEST(StringList, TextRoundTripsAndChangesAreReportedOncePerUpdate) {
  TStringList lines;
  int changes = 0;
  lines.OnChange = [&changes](TStringList&) { ++changes; };
  lines.Add("Select * From T06_GRUP ");
  lines.Add("Where ");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(lines.Text(), "Select * From T06_GRUP \r\nWhere \r\n");
  // CR LF, a lone LF and a lone CR each end a line, and the whole replacement counts as one
  // change.
  lines.SetText("a\r\nb\nc\rd");
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(lines.Items(), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Clear and Add inside the update pair are held back and reported together at EndUpdate, which
  // takes the count from 3 to 4.
  lines.BeginUpdate();
  lines.Clear();
  lines.Add("x");
  lines.EndUpdate();
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(lines.IndexOf("X"), 0);
  lines.CaseSensitive = true;
  EXPECT_EQ(lines.IndexOf("X"), -1);
  // The list holds one line by now, so index 3 is out of range. The cast to void discards the
  // result, as only the exception matters.
  EXPECT_EQ(ErrorMessageOf([&] { (void)lines[3]; }), "List index out of bounds (3)");

  TStringList sorted;
  sorted.SetSorted(true);
  // The last word differs from the second only in case. Without a change to Duplicates it is
  // dropped silently, and the spelling added first stays.
  for (const char* word : {"pêra", "Maçã", "abacaxi", "maçã"}) {
    sorted.Add(word);
  }
  EXPECT_EQ(sorted.Items(), (std::vector<std::string>{"abacaxi", "Maçã", "pêra"}));
  sorted.Duplicates = TDuplicates::dupError;
  EXPECT_EQ(ErrorMessageOf([&] { sorted.Add("PÊRA"); }), "String list does not allow duplicates");
  EXPECT_EQ(sorted.DelimitedText(';'), "abacaxi;Maçã;pêra");
}

// Makes the protected Update hook visible by counting its calls.
class TCountingCollection : public TCollection {
public:
  int Updates = 0;

protected:
  void Update(TCollectionItem*) override { ++Updates; }
};

TEST(Collection, OwnsItemsAndNotifiesOncePerUpdate) {
  TCountingCollection items;
  items.AddItem(std::make_unique<TCollectionItem>());
  items.BeginUpdate();
  items.AddItem(std::make_unique<TCollectionItem>());
  // Inserting at position 0 pushes the two earlier items to 1 and 2.
  items.AddItem(std::make_unique<TCollectionItem>(), 0);
  EXPECT_EQ(items.Updates, 1);
  items.EndUpdate();
  EXPECT_EQ(items.Updates, 2);
  EXPECT_EQ(items.Item(2).Index(), 2);
  // The item at index 2 was the second one added, so "Item3" comes from its present position plus
  // one and not from the order of adding.
  EXPECT_EQ(items.Item(2).DisplayName(), "Item3");
  items.Delete(0);
  EXPECT_EQ(items.Count(), 2);
  EXPECT_EQ(ErrorMessageOf([&] { items.Delete(5); }), "List index out of bounds (5)");
}

// Stands in for a real connection by writing each step to Log. Log must be set before a connection
// that succeeds, as DoConnect and DoDisconnect use the pointer without checking it; with Fail set,
// the exception leaves before Log is touched.
class TTestConnection : public TCustomConnection {
public:
  std::vector<std::string>* Log = nullptr;
  bool Fail = false;

protected:
  void DoConnect() override {
    if (Fail) {
      throw EDatabaseError("cannot connect");
    }
    Log->push_back("connect");
  }
  void DoDisconnect() override { Log->push_back("disconnect"); }
};

TEST(Connection, DisconnectingClosesItsDataSetsBetweenItsEvents) {
  std::vector<std::string> log;
  TTestConnection connection;
  connection.Log = &log;
  connection.BeforeConnect = [&log](TCustomConnection&) { log.push_back("before connect"); };
  connection.AfterConnect = [&log](TCustomConnection&) { log.push_back("after connect"); };
  connection.BeforeDisconnect = [&log](TCustomConnection&) { log.push_back("before disconnect"); };
  connection.AfterDisconnect = [&log](TCustomConnection&) { log.push_back("after disconnect"); };
  TVectorDataSet ds({Def("Id", ftInteger)});
  ds.AfterClose = [&log](TDataSet&) { log.push_back("dataset closed"); };
  connection.Open();
  // Opening an open connection does nothing, so the log below holds the connect steps once.
  connection.Open();
  ds.Open();
  // Registering is what ties the dataset to the connection: Close then shuts it after
  // BeforeDisconnect and before DoDisconnect, while the link still exists.
  connection.RegisterClient(&ds);
  EXPECT_EQ(connection.DataSetCount(), 1);
  connection.Close();
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(log, (std::vector<std::string>{"before connect", "connect", "after connect", "before disconnect",
                                           "dataset closed", "disconnect", "after disconnect"}));
  connection.Fail = true;
  EXPECT_EQ(ErrorMessageOf([&] { connection.Open(); }), "cannot connect");
  EXPECT_FALSE(connection.Connected());
  {
    TVectorDataSet shortLived({Def("Id", ftInteger)});
    connection.RegisterClient(&shortLived);
    // The first dataset was closed by the connection but stays registered, so the count goes from
    // 1 to 2.
    EXPECT_EQ(connection.DataSetCount(), 2);
  }
  EXPECT_EQ(connection.DataSetCount(), 1); // a destroyed client leaves the list
}

TEST(Components, OwnedComponentsAreFoundByNameAndFreedReferencesForgotten) {
  TComponent form;
  // Own takes the component over and hands back a plain pointer, which stays usable as long as the
  // form keeps the component.
  auto* provider = form.Own(std::make_unique<TDataSetProvider>(&form));
  provider->SetName("DSProvider1");
  auto* client = form.Own(std::make_unique<TClientDataSet>(&form));
  // The provider is named, not passed, and the name is matched ignoring case among the form's
  // components.
  client->SetProviderName("dsprovider1");
  // The form does not own this dataset, so the test can destroy it on its own and see whether the
  // provider forgets it.
  auto source = std::make_unique<TVectorDataSet>(std::vector<TFieldDef>{Def("Id", ftInteger)});
  source->AddRow({TVariant(1)});
  provider->SetDataSet(source.get());
  client->Open();
  EXPECT_EQ(client->Provider(), provider);
  EXPECT_EQ(client->RecordCount(), 1);
  client->Close();
  source.reset();
  EXPECT_EQ(provider->DataSet(), nullptr);
  // The provider is still found by name; what it lacks is its dataset, and the message therefore
  // begins with the provider's own name.
  EXPECT_EQ(ErrorMessageOf([&] { client->Open(); }), "DSProvider1: Missing DataSet property");
  client->SetProviderName("Nenhum");
  EXPECT_EQ(ErrorMessageOf([&] { client->Open(); }), "Missing data provider or data packet");
}

// Writes its name when Loaded runs. It keeps a reference to the log, so the vector must outlive
// every logger.
class TLoadLogger : public TComponent {
public:
  TLoadLogger(TComponent* owner, std::vector<std::string>& log, std::string name)
      : TComponent(owner), FLog(log) {
    SetName(std::move(name));
  }

protected:
  void Loaded() override { FLog.push_back(Name()); }

private:
  std::vector<std::string>& FLog;
};

TEST(Components, LoadedRunsOnOwnedComponentsBeforeTheirOwner) {
  std::vector<std::string> log;
  // The log is declared before the form and is therefore destroyed after it.
  TLoadLogger form(nullptr, log, "form");
  form.Own(std::make_unique<TLoadLogger>(&form, log, "query"));
  form.Own(std::make_unique<TLoadLogger>(&form, log, "grid"));
  form.BeginLoading();
  EXPECT_TRUE(form.Loading());
  // EndLoading calls Loaded on the owned components in the order they were added and on the form
  // last, so an owner can rely on its parts being loaded.
  form.EndLoading();
  EXPECT_FALSE(form.Loading());
  EXPECT_EQ(log, (std::vector<std::string>{"query", "grid", "form"}));
  EXPECT_EQ(form.FindComponent("GRID"), form.Components(1));
}

// The dataset lives in the inner block while the source and the link stay outside it. When the
// block ends, its destruction must clear the source's pointer and the link's field, or both would
// point to freed memory.
TEST(Components, ASourceOutlivingItsDataSetLetsGo) {
  TDataSource source;
  TFieldDataLink link;
  link.SetFieldName("Id");
  link.SetDataSource(&source);
  {
    TVectorDataSet ds({Def("Id", ftInteger)});
    source.SetDataSet(&ds);
    ds.Open();
    EXPECT_TRUE(link.Active());
    EXPECT_NE(link.Field(), nullptr);
  }
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.Field(), nullptr);
}

TEST(Hooks, AFilterEventThatFailsGoesToTheExceptionHandler) {
  TVectorDataSet ds({Def("Id", ftInteger)});
  ds.AddRow({TVariant(1)});
  ds.AddRow({TVariant(2)});
  ds.SetOnFilterRecord([](TDataSet& d, bool& accept) {
    // The answer is set before the throw, so row 1 already counts as refused when the error is
    // handled.
    accept = d.FieldByName("Id").AsInteger() == 2;
    if (!accept) {
      throw EDatabaseError("filtro com erro");
    }
  });
  ds.SetFiltered(true);
  EXPECT_EQ(ErrorMessageOf([&] { ds.Open(); }), "filtro com erro"); // without a handler it passes on
  std::vector<std::string> shown;
  // The handler receives an exception_ptr, and rethrowing it is the way to get at the message.
  SetExceptionHandler([&shown](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      shown.push_back(e.what());
    }
  });
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("Id").AsInteger(), 2);
  // The handler captures a local vector by reference, so it has to be removed before the test
  // ends.
  SetExceptionHandler(nullptr);
  // The filter runs again whenever rows are read or counted, so the error may be shown more than
  // once; only the first entry is compared.
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "filtro com erro");
  // With the handler removed any other error would be raised here, but EAbort passes silently.
  HandleException(std::make_exception_ptr(EAbort())); // never shown, never raised
  std::string user = "u";
  std::string password;
  EXPECT_FALSE(LoginDialog(user, password)); // no dialog: cancelled
}

} // namespace support_test
} // namespace platform::testing
