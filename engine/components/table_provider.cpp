// What a table answers a data-set provider: its name, a new name from a command text, the order of
// its records, the key that identifies them when the fields carry none of their own, and a range
// from the provider's parameters.

#include "engine/components/table.h"

#include "platform/data/db_error.h"
#include "platform/data/field.h"
#include "platform/data/params.h"

namespace qorvan {

namespace {

bool AllFieldsPresent(const platform::TDataSet& dataSet, const std::string& names) {
  for (const std::string& name : platform::SplitFieldNames(names))
    if (dataSet.FindField(name) == nullptr)
      return false;
  return true;
}

} // namespace

std::string TQORVANTable::PSGetTableName() {
  return FTableName;
}

void TQORVANTable::PSSetCommandText(const std::string& text) {
  if (!text.empty())
    SetTableName(text);
}

std::string TQORVANTable::PSGetKeyFields() {
  std::string keys = TQORVANCursorDataSet::PSGetKeyFields();
  if (!keys.empty() || !Exists())
    return keys;
  GetIndexNames();
  // The first unique index whose fields are all fields of the dataset (before the fields exist, the
  // first unique index).
  for (int i = 0; i < FIndexDefs.Count(); ++i) {
    const platform::TIndexDef& index = FIndexDefs[i];
    if (!index.Has(platform::TIndexOption::ixUnique) || index.Fields.empty())
      continue;
    if (Fields().Count() == 0 || AllFieldsPresent(*this, index.Fields))
      return index.Fields;
  }
  return {};
}

std::unique_ptr<platform::TIndexDef> TQORVANTable::PSGetDefaultOrder() {
  const platform::TIndexDef* chosen = nullptr;
  const auto fits = [this](const platform::TIndexDef* index) {
    return index != nullptr && !index->Fields.empty() && AllFieldsPresent(*this, index->Fields);
  };
  try {
    GetIndexNames();
    std::vector<const platform::TIndexDef*> candidates;
    if (!IndexName().empty() && FIndexDefs.IndexOf(IndexName()) >= 0)
      candidates.push_back(&FIndexDefs[FIndexDefs.IndexOf(IndexName())]);
    if (!IndexFieldNames().empty())
      candidates.push_back(FIndexDefs.GetIndexForFields(IndexFieldNames(), false));
    for (const auto option : {platform::TIndexOption::ixPrimary, platform::TIndexOption::ixUnique})
      for (int i = 0; i < FIndexDefs.Count(); ++i)
        if (FIndexDefs[i].Has(option) && fits(&FIndexDefs[i])) {
          candidates.push_back(&FIndexDefs[i]);
          break;
        }
    for (const platform::TIndexDef* candidate : candidates)
      if (fits(candidate)) {
        chosen = candidate;
        break;
      }
  } catch (const std::exception&) {
    // A table that cannot describe its indexes has no order to offer.
    return nullptr;
  }
  if (chosen == nullptr)
    return nullptr;
  auto order = std::make_unique<platform::TIndexDef>();
  order->Name = chosen->Name;
  order->Fields = chosen->Fields;
  order->DescFields = chosen->DescFields;
  order->CaseInsFields = chosen->CaseInsFields;
  order->Options = chosen->Options;
  return order;
}

void TQORVANTable::PSSetParams(const platform::TParams& params) {
  if (params.Count() > 0) {
    Open();
    // A named parameter sets the field of its name, an unnamed one the key field at its position.
    const auto setKeyValues = [this, &params] {
      const std::vector<uint16_t> positions = KeyFieldPositions();
      for (int i = 0; i < params.Count(); ++i) {
        const platform::TParam& param = params[i];
        if (param.Name.empty() && static_cast<size_t>(i) >= positions.size())
          platform::DatabaseError("Too many key fields", this);
        platform::TField& field =
            param.Name.empty() ? Fields()[positions[static_cast<size_t>(i)] - 1] : FieldByName(param.Name);
        field.SetValue(param.Value());
      }
    };
    try {
      EditRangeStart();
      setKeyValues();
      EditRangeEnd();
      setKeyValues();
      ApplyRange();
    } catch (...) {
      if (State() == platform::TDataSetState::dsSetKey)
        Cancel(); // the range as it was
      throw;
    }
  } else if (Active()) {
    CancelRange();
  }
  PSReset();
}

} // namespace qorvan
