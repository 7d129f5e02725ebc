/*
 * Feeds client datasets from one source dataset and writes their changes back. BeginFetch and
 * EndFetch bracket a fetch, and the `opened` flag carried between them makes EndFetch close just
 * what BeginFetch opened. ApplyUpdates turns each logged change into a one-record TDeltaDataSet
 * and offers it in turn to the event, the source and ResolveWithSQL, under one transaction.
 * Notification resets FDataSet when the source goes away, and the null checks rely on that.
 */
#include "platform/data/provider.h"

#include "platform/data/client_dataset.h"
#include "platform/data/db_error.h"

namespace platform {

void TDataSetProvider::SetDataSet(TDataSet* dataSet) {
  if (FDataSet != nullptr) {
    RemoveFreeNotification(FDataSet);
  }
  FDataSet = dataSet;
  if (FDataSet != nullptr) {
    FreeNotification(FDataSet);
  }
}

void TDataSetProvider::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component == FDataSet) {
    FDataSet = nullptr;
  }
}

void TDataSetProvider::CheckCommandText(const std::string& commandText) {
  if (!commandText.empty() && !Has(TProviderOption::poAllowCommandText)) {
    DatabaseError(msg::CommandTextNotAllowed, this);
  }
}

TDataSet& TDataSetProvider::BeginFetch(const std::string& commandText, const TParams* params, bool& opened) {
  opened = false;
  if (FDataSet == nullptr) {
    DatabaseError(msg::NoDataSet, this);
  }
  CheckCommandText(commandText);
  if (!commandText.empty()) {
    // Closing first makes the Active test below fail, so the source is reopened with the new text
    // and `opened` becomes true.
    FDataSet->Close();
    FDataSet->PSSetCommandText(commandText);
  }
  if (params != nullptr && params->Count() > 0) {
    FDataSet->PSSetParams(*params);
  }
  if (!FDataSet->Active()) {
    FDataSet->Open();
    opened = true;
  }
  return *FDataSet;
}

void TDataSetProvider::EndFetch(bool opened) {
  if (opened && FDataSet != nullptr) {
    FDataSet->Close();
  }
}

std::string TDataSetProvider::KeyFields() {
  return FDataSet != nullptr ? FDataSet->PSGetKeyFields() : std::string();
}

void TDataSetProvider::DefaultOrder(std::string& fields, std::string& descFields) {
  fields.clear();
  descFields.clear();
  if (FDataSet == nullptr || Has(TProviderOption::poRetainServerOrder)) {
    return;
  }
  if (std::unique_ptr<TIndexDef> order = FDataSet->PSGetDefaultOrder()) {
    fields = order->Fields;
    descFields = order->DescFields;
    // A descending index without its own list descends on all its fields: Fields "A;B" gives
    // descFields "A;B".
    if (descFields.empty() && order->Has(TIndexOption::ixDescending)) {
      descFields = order->Fields;
    }
    return;
  }
  fields = KeyFields();
}

int TDataSetProvider::Execute(const std::string& commandText, const TParams* params) {
  if (FDataSet == nullptr) {
    DatabaseError(msg::NoDataSet, this);
  }
  // Stricter than BeginFetch: the option is required here even when commandText is empty and the
  // source's own statement runs.
  if (!Has(TProviderOption::poAllowCommandText)) {
    DatabaseError(msg::CommandTextNotAllowed, this);
  }
  if (!commandText.empty()) {
    return FDataSet->PSExecuteStatement(commandText, params, nullptr);
  }
  if (params != nullptr && params->Count() > 0) {
    FDataSet->PSSetParams(*params);
  }
  FDataSet->PSExecute();
  return 0;
}

namespace {

// The one-record dataset through which a change is offered for resolution.
class TDeltaDataSet : public TCustomMemDataSet {
public:
  // Rebuilds the change as a live record with the client's field definitions and provider flags,
  // its values decoded from the change's images. An insert stays in insert state with the new
  // image; the other kinds end in edit state over the posted old image.
  TDeltaDataSet(TClientDataSet& client, const TCustomMemDataSet::TChange& change) {
    for (int i = 0; i < client.FieldDefs().Count(); ++i) {
      FieldDefs().AddDef(client.FieldDefs()[i]);
    }
    CreateDataSet();
    for (TField* field : Fields().Items()) {
      if (TField* own = client.FindField(field->FieldName())) {
        field->ProviderFlags = own->ProviderFlags;
      }
    }
    auto assign = [&](const std::vector<uint8_t>& image) {
      for (TField* field : Fields().Items()) {
        TField* own = client.FindField(field->FieldName());
        if (own != nullptr && !own->IsCalculated()) {
          field->SetValue(client.ImageValue(image, *own));
        }
      }
    };
    Append();
    if (change.Kind == TUpdateKind::ukInsert) {
      assign(change.NewImage);
      return;
    }
    assign(change.OldImage);
    Post();
    // Posting the old image and then editing lets OldValue give the original values while NewValue
    // gives those assigned next. A delete assigns nothing more.
    Edit();
    if (change.Kind == TUpdateKind::ukModify) {
      assign(change.NewImage);
    }
  }
  ~TDeltaDataSet() override {
    if (Active()) {
      Cancel();
    }
  }
};

// Doubling an embedded quote keeps it part of the name: a"b in double quotes becomes "a""b".
std::string QuoteName(const std::string& name, char quote) {
  std::string quoted(1, quote);
  for (char c : name) {
    quoted += c;
    if (c == quote) {
      quoted += quote;
    }
  }
  return quoted + quote;
}

} // namespace

// Builds one parameterised statement for the change and runs it. With key ID, a changed NAME,
// table T and the double quote as quote character, the text is update "T" set "NAME" = :p0 where
// "ID" = :p1. Relies on ApplyUpdates having checked FDataSet.
void TDataSetProvider::ResolveWithSQL(TUpdateKind kind, TDataSet& delta) {
  if (!FDataSet->PSIsSQLSupported()) {
    DatabaseError("Capability not supported", this);
  }
  std::string table = FDataSet->PSGetTableName();
  if (table.empty()) {
    DatabaseError("Unable to resolve records. Table name not found.", this);
  }
  char q = FDataSet->PSGetQuoteChar();
  TParams params;
  auto bind = [&params](const TVariant& value, TFieldType type) {
    TParam& param = params.CreateParam(type, "p" + std::to_string(params.Count()));
    if (value.IsClear()) {
      param.Clear();
      // Clear does not touch Bound, so a null has to be marked as bound here.
      param.Bound = true;
    } else {
      param.SetValue(value);
    }
    return ":" + param.Name;
  };
  std::vector<TField*> data;
  for (TField* field : delta.Fields().Items()) {
    if (!field->IsCalculated()) {
      data.push_back(field);
    }
  }
  auto where = [&]() {
    std::vector<TField*> keys;
    for (TField* field : data) {
      if (field->ProviderFlags.count(TProviderFlag::pfInKey) != 0) {
        keys.push_back(field);
      }
    }
    if (keys.empty()) {
      for (TField* field : data) {
        if (field->ProviderFlags.count(TProviderFlag::pfInWhere) != 0 && !field->IsBlob()) {
          keys.push_back(field);
        }
      }
    }
    if (keys.empty()) {
      DatabaseError("Unable to find record. No key specified", this);
    }
    std::string text;
    for (TField* field : keys) {
      text += text.empty() ? " where " : " and ";
      TVariant old = field->OldValue();
      // SQL equality with NULL is never true, so a null old value is tested with "is null" and
      // takes no parameter.
      text += QuoteName(field->FieldName(), q) +
              (old.IsNull() ? " is null" : " = " + bind(old, field->DataType()));
    }
    return text;
  };
  std::string sql;
  switch (kind) {
  case TUpdateKind::ukModify: {
    std::string sets;
    for (TField* field : data) {
      TVariant value = field->NewValue();
      // An Empty new value leaves the column out of the statement, whereas Null is written as a
      // real NULL.
      if (field->ProviderFlags.count(TProviderFlag::pfInUpdate) == 0 || value.IsEmpty()) {
        continue;
      }
      sets += (sets.empty() ? "" : ", ") + QuoteName(field->FieldName(), q) + " = " +
              bind(value, field->DataType());
    }
    if (sets.empty()) {
      // Nothing to write counts as success: ApplyUpdates then records the change as applied.
      return;
    }
    sql = "update " + QuoteName(table, q) + " set " + sets;
    // Called once the set list is complete, so parameters are created in the order they appear in
    // the text.
    sql += where();
    break;
  }
  case TUpdateKind::ukInsert: {
    std::string names;
    std::string values;
    for (TField* field : data) {
      TVariant value = field->Value();
      // Null columns are left out, which lets the database fill in their defaults.
      if (field->ProviderFlags.count(TProviderFlag::pfInUpdate) == 0 || value.IsNull()) {
        continue;
      }
      names += (names.empty() ? "" : ", ") + QuoteName(field->FieldName(), q);
      values += (values.empty() ? "" : ", ") + bind(value, field->DataType());
    }
    sql = "insert into " + QuoteName(table, q) + " (" + names + ") values (" + values + ")";
    break;
  }
  case TUpdateKind::ukDelete:
    sql = "delete from " + QuoteName(table, q);
    sql += where();
    break;
  }
  if (FDataSet->PSExecuteStatement(sql, &params, nullptr) == 0) {
    DatabaseError(msg::RecordChanged, this);
  }
}

int TDataSetProvider::ApplyUpdates(TClientDataSet& client, int maxErrors) {
  if (FDataSet == nullptr) {
    DatabaseError(msg::NoDataSet, this);
  }
  if (Has(TProviderOption::poReadOnly)) {
    DatabaseError(msg::DataSetReadOnly, this);
  }
  std::vector<TCustomMemDataSet::TChange> changes = client.PendingChanges();
  if (changes.empty()) {
    return 0;
  }
  // A transaction already running belongs to whoever started it, so it is neither committed nor
  // rolled back here.
  bool ownTransaction = !FDataSet->PSInTransaction();
  if (ownTransaction) {
    FDataSet->PSStartTransaction();
  }
  std::vector<TCustomMemDataSet::TChange> applied;
  std::unique_ptr<EUpdateError> last;
  int errors = 0;
  try {
    for (const TCustomMemDataSet::TChange& change : changes) {
      try {
        TDeltaDataSet delta(client, change);
        bool done = false;
        if (BeforeUpdateRecord) {
          BeforeUpdateRecord(*this, delta, change.Kind, done);
        }
        if (!done) {
          done = FDataSet->PSUpdateRecord(change.Kind, delta);
        }
        if (!done) {
          ResolveWithSQL(change.Kind, delta);
        }
        applied.push_back(change);
      } catch (const EAbort&) {
        // EAbort is not counted as a failure: it goes to the outer handler, which rolls back an
        // own transaction and passes it on.
        throw;
      } catch (...) {
        last = FDataSet->PSGetUpdateException(std::current_exception(), last.get());
        ++errors;
        if (OnUpdateError) {
          OnUpdateError(*this, *last, change.Kind);
        }
        // With maxErrors 0 the first failure stops the loop; with 2 the third does.
        if (maxErrors >= 0 && errors > maxErrors) {
          break;
        }
      }
    }
  } catch (...) {
    if (ownTransaction) {
      FDataSet->PSEndTransaction(false);
    }
    throw;
  }
  bool commit = maxErrors < 0 || errors <= maxErrors;
  if (ownTransaction) {
    FDataSet->PSEndTransaction(commit);
  }
  if (commit) {
    // Done after the commit, so that an exception from it leaves the client's log intact. Changes
    // that failed within the limit are not in `applied` and stay logged.
    client.MarkApplied(applied);
  }
  return errors;
}

} // namespace platform
