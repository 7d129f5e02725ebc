#pragma once

// TClientDataSet: an in-memory copy of a provider's source, or a dataset made in code. Opening with a
// provider copies the source's structure and every row; closing drops them, so reopening refreshes.
//
// Client indexes: "DEFAULT ORDER" is the provider's default order (or the arrival order); indexes
// added with AddIndex sort on one or more fields, any of them descending or case-insensitive.
// IndexName selects one (empty is "DEFAULT ORDER"); IndexFieldNames sorts ascending on a field list
// instead. Filter text, Locate, insert before the current row, edits of any column and rows by
// number (RecNo, ValueAt) come from TCustomMemDataSet.

#include "platform/data/mem_dataset.h"
#include "platform/data/params.h"

#include <string>

namespace platform {

class TDataSetProvider;

inline constexpr const char* kDefaultOrderIndex = "DEFAULT ORDER";

class TClientDataSet : public TCustomMemDataSet {
public:
  // Logs changes (LogChanges) from the start.
  explicit TClientDataSet(TComponent* owner = nullptr);

  TDataSetProvider* Provider() const { return FProvider; }
  void SetProvider(TDataSetProvider* provider);
  // A provider named among the owner's components, found when the dataset opens.
  const std::string& ProviderName() const { return FProviderName; }
  void SetProviderName(const std::string& name);
  // Command text sent to the provider (which must allow it).
  std::string CommandText;
  TParams& Params() { return FParams; }
  // Runs CommandText through the provider; returns the rows affected.
  int Execute();
  // Sends the change log to the provider (TDataSetProvider::ApplyUpdates); returns the failures.
  int ApplyUpdates(int maxErrors);

  TIndexDefs& IndexDefs() { return FIndexDefs; }
  const std::string& IndexName() const { return FIndexName; }
  // "Index '%s' not found" for a name that is neither an index nor "DEFAULT ORDER".
  void SetIndexName(const std::string& name);
  const std::string& IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(const std::string& fields);
  void AddIndex(const std::string& name, const std::string& fields, const TIndexOptions& options = {},
                const std::string& descFields = "", const std::string& caseInsFields = "");
  // Deleting the current index returns to "DEFAULT ORDER".
  void DeleteIndex(const std::string& name);
  void UpdateIndexDefs() override;

protected:
  void Notification(TComponent* component, TOperation operation) override;
  void InternalOpen() override;
  void InternalFieldsBound() override;
  void InternalClose() override;

private:
  TDataSetProvider* FindProvider();
  void ApplyIndex();
  std::vector<TSortField> SortFieldsOf(const std::string& indexName);

  TDataSetProvider* FProvider = nullptr;
  std::string FProviderName;
  TParams FParams;
  TIndexDefs FIndexDefs;
  std::string FIndexName;
  std::string FIndexFieldNames;
  std::string FDefaultOrderFields;
  std::string FDefaultOrderDesc;
  std::string FKeyFields;
  TDataSet* FFetchSource = nullptr;
  bool FFetchOpened = false;
};

} // namespace platform
