#pragma once

// TDataSetProvider: hands a source dataset's rows to client datasets and runs their statements. It
// talks to its source only through the provider questions of TDataSet (PSGetKeyFields,
// PSGetDefaultOrder, PSSetCommandText, PSSetParams, PSExecuteStatement, ...).
//
// A client's command text is taken, and statements are run for a client, only when Options holds
// poAllowCommandText (off by default); otherwise "Dynamic SQL statements are not allowed by the
// provider". Without poRetainServerOrder a client copy sorts by the source's default order (else its
// key fields); with it the copy keeps the rows in the order the source gave them.

#include "platform/data/component.h"
#include "platform/data/dataset.h"
#include "platform/data/params.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace platform {

class TClientDataSet;

enum class TProviderOption : uint8_t { poReadOnly, poRetainServerOrder, poAllowCommandText };
using TProviderOptions = std::set<TProviderOption>;

class TDataSetProvider : public TComponent {
public:
  explicit TDataSetProvider(TComponent* owner = nullptr) : TComponent(owner) {}

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* dataSet);
  TProviderOptions Options;
  bool Has(TProviderOption option) const { return Options.count(option) != 0; }

  // Prepares the source for a client copy: checks the command text, passes the parameters and opens
  // the source when it is closed (`opened` tells, for EndFetch). "Missing DataSet property" without
  // a source.
  TDataSet& BeginFetch(const std::string& commandText, const TParams* params, bool& opened);
  void EndFetch(bool opened);
  // The order a client copy takes: fields and the descending ones; empty to keep the source's order.
  void DefaultOrder(std::string& fields, std::string& descFields);
  std::string KeyFields();
  // Runs the command text (with parameters) through the source; returns the rows affected.
  int Execute(const std::string& commandText, const TParams* params);

  // Applies a client's change log to the source, inside a transaction of the source's unless one is
  // running. Each change is offered, as a one-record delta dataset in edit or insert state (OldValue,
  // NewValue, Value), to BeforeUpdateRecord, then to the source (PSUpdateRecord); when neither
  // applied it, an INSERT, UPDATE or DELETE on the source's table is run with every value bound as a
  // parameter (key fields, else the fields marked for WHERE, identify the row; a change that affects
  // no row is "Record not found or changed by another user"). Failures are counted and reported to
  // OnUpdateError; more than `maxErrors` (-1: no limit) stops, rolls back and leaves the whole log.
  // Otherwise the transaction commits and the applied changes leave the client's log. Returns the
  // number of failures.
  int ApplyUpdates(TClientDataSet& client, int maxErrors);
  std::function<void(TDataSetProvider&, TDataSet& delta, TUpdateKind kind, bool& applied)> BeforeUpdateRecord;
  std::function<void(TDataSetProvider&, const EUpdateError& error, TUpdateKind kind)> OnUpdateError;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void CheckCommandText(const std::string& commandText);
  void ResolveWithSQL(TUpdateKind kind, TDataSet& delta);
  TDataSet* FDataSet = nullptr;
};

} // namespace platform
