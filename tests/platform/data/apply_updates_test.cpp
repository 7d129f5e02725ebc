// A client dataset's changes resolved through its provider: statements with bound values, the
// source's own record handler, failures with rollback, and the change log afterwards.

#include "platform/data/client_dataset.h"
#include "platform/data/provider.h"
#include "tests/platform/data/vector_dataset.h"

#include <gtest/gtest.h>

namespace platform::testing {
namespace apply_updates_test {

// Writes down what the provider asks of it, in order, so a test can compare the whole exchange.
// Statements change no rows here; the provider learns their outcome only from RowsAffected.
class TResolvingSource : public TVectorDataSet {
public:
  // The third field has a double quote in its name, which generated SQL must double to keep the
  // identifier whole.
  TResolvingSource()
      : TVectorDataSet({Def("Id", ftInteger), Def("Nome", ftString, 20), Def("A\"B", ftInteger)}) {
    AddRow({TVariant(1), TVariant("um"), TVariant(10)});
    AddRow({TVariant(2), TVariant("dois"), TVariant()});
    AddRow({TVariant(3), TVariant("três"), TVariant(30)});
  }
  bool PSIsSQLSupported() override { return true; }
  std::string PSGetTableName() override { return "T04_MATE"; }
  std::string PSGetKeyFields() override { return "Id"; }
  void PSStartTransaction() override { Log.push_back("start"); }
  void PSEndTransaction(bool commit) override { Log.push_back(commit ? "commit" : "rollback"); }
  int PSExecuteStatement(const std::string& sql, const TParams* params, std::unique_ptr<TDataSet>*) override {
    std::string line = sql;
    // A statement may come without parameters, hence the null check. Each bound value is added as
    // name=value, so the log shows that values travel apart from the SQL text.
    for (int i = 0; params != nullptr && i < params->Count(); ++i) {
      line += " | " + (*params)[i].Name + "=" + ((*params)[i].IsNull() ? "null" : (*params)[i].AsString());
    }
    Log.push_back(line);
    return RowsAffected;
  }
  // Returning false leaves the record to the provider, which then builds a statement for it; true
  // means it is done and no statement follows.
  bool PSUpdateRecord(TUpdateKind kind, TDataSet& delta) override {
    if (!HandleDeletes || kind != TUpdateKind::ukDelete) {
      return false;
    }
    Log.push_back("handled delete of " + delta.FieldByName("Nome").OldValue().AsString());
    return true;
  }
  std::vector<std::string> Log;
  // Zero makes the provider treat a statement as having missed its record.
  int RowsAffected = 1;
  bool HandleDeletes = false;
};

struct Fixture {
  TResolvingSource source;
  TDataSetProvider provider;
  TClientDataSet client;
  // The client is declared last and so destroyed first, while the provider and source it points to
  // still exist.
  Fixture() {
    provider.SetDataSet(&source);
    provider.Options.insert(TProviderOption::poRetainServerOrder);
    client.SetProvider(&provider);
    client.Open();
  }
  // Leaves one change of each kind pending: row 3 deleted, row 2 modified, row 9 inserted. The
  // apostrophe in the new name would break the statement if the value were pasted into the SQL.
  void ChangeRows() {
    client.Locate("Id", TVariant(3), {});
    client.Delete();
    client.Locate("Id", TVariant(2), {});
    client.Edit();
    client.FieldByName("Nome").SetAsString("dois'");
    client.Post();
    client.AppendRecord({TVariant(9), TVariant("nove")});
  }
};

TEST(ApplyUpdates, ChangesBecomeStatementsWithBoundValues) {
  Fixture f;
  EXPECT_EQ(f.client.ChangeCount(), 0);
  f.ChangeRows();
  EXPECT_EQ(f.client.ChangeCount(), 3);
  // The cursor still stands on the row just appended.
  EXPECT_EQ(f.client.UpdateStatus(), TUpdateStatus::usInserted);
  // The argument is the number of failures tolerated, the result the number that happened.
  EXPECT_EQ(f.client.ApplyUpdates(0), 0);
  // The update sets only the changed column and finds its row by the key field's value; the insert
  // leaves out the column that was given no value.
  EXPECT_EQ(f.source.Log,
            (std::vector<std::string>{
                "start",
                "delete from \"T04_MATE\" where \"Id\" = :p0 | p0=3",
                "update \"T04_MATE\" set \"Nome\" = :p0 where \"Id\" = :p1 | p0=dois' | p1=2",
                "insert into \"T04_MATE\" (\"Id\", \"Nome\") values (:p0, :p1) | p0=9 | p1=nove",
                "commit",
            }));
  EXPECT_EQ(f.client.ChangeCount(), 0);
  EXPECT_EQ(f.client.UpdateStatus(), TUpdateStatus::usUnmodified);
  EXPECT_EQ(f.client.ApplyUpdates(0), 0); // nothing left: no transaction either
  EXPECT_EQ(f.source.Log.size(), 5u);
}

TEST(ApplyUpdates, TheSourceMayApplyARecordItself) {
  Fixture f;
  f.source.HandleDeletes = true;
  f.client.Locate("Id", TVariant(1), {});
  f.client.Edit();
  f.client.FieldByName("A\"B").SetAsInteger(11);
  f.client.Post();
  f.client.Locate("Id", TVariant(3), {});
  f.client.Delete();
  EXPECT_EQ(f.client.ApplyUpdates(-1), 0);
  // Row 1 was edited before row 3 was deleted, yet the delete is applied first: the order of the
  // changes in the client does not decide the order here.
  EXPECT_EQ(f.source.Log,
            (std::vector<std::string>{"start", "handled delete of três",
                                      "update \"T04_MATE\" set \"A\"\"B\" = :p0 where \"Id\" = :p1 | "
                                      "p0=11 | p1=1",
                                      "commit"}));
}

TEST(ApplyUpdates, TooManyFailuresRollBackAndKeepTheLog) {
  Fixture f;
  f.ChangeRows();
  f.source.RowsAffected = 0;
  std::vector<std::string> errors;
  f.provider.OnUpdateError = [&errors](TDataSetProvider&, const EUpdateError& e, TUpdateKind) {
    errors.push_back(e.what());
  };
  // With no failure tolerated, the first one ends the run: one error is reported for three pending
  // changes, and all three stay in the log after the rollback.
  EXPECT_EQ(f.client.ApplyUpdates(0), 1);
  EXPECT_EQ(errors, (std::vector<std::string>{"Record not found or changed by another user"}));
  EXPECT_EQ(f.source.Log.back(), "rollback");
  EXPECT_EQ(f.client.ChangeCount(), 3);
  // With room for every failure the rest commits; only the failed changes stay in the log.
  f.source.Log.clear();
  f.source.RowsAffected = 1;
  // An exception thrown here counts as the failure of this one record, so the delete and the
  // insert still go through.
  f.provider.BeforeUpdateRecord = [](TDataSetProvider&, TDataSet& delta, TUpdateKind kind, bool&) {
    if (kind == TUpdateKind::ukModify && delta.FieldByName("Nome").NewValue().AsString() == "dois'") {
      throw EDatabaseError("recusado");
    }
  };
  EXPECT_EQ(f.client.ApplyUpdates(-1), 1);
  EXPECT_EQ(f.source.Log.back(), "commit");
  EXPECT_EQ(f.client.ChangeCount(), 1);
  // The failed change is still known to the client, so cancelling it brings back the old name of
  // row 2.
  f.client.CancelUpdates();
  EXPECT_TRUE(f.client.Locate("Id", TVariant(2), {}));
  EXPECT_EQ(f.client.FieldByName("Nome").AsString(), "dois");
  // A read-only provider does not stop local edits. It refuses the whole ApplyUpdates with an
  // exception instead of counting a failed record; the edit gives it something to apply.
  f.provider.Options.insert(TProviderOption::poReadOnly);
  f.client.Edit();
  f.client.FieldByName("Nome").SetAsString("x");
  f.client.Post();
  EXPECT_THROW(f.client.ApplyUpdates(0), EDatabaseError);
}

} // namespace apply_updates_test
} // namespace platform::testing
