// What a table answers a data-set provider: its name, a new name from a command text, and the key
// that identifies its records when the fields carry none of their own.

#include "engine/components/table.h"

#include "platform/data/field.h"

namespace qorvan {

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
    bool allPresent = true;
    if (Fields().Count() > 0)
      for (const std::string& name : platform::SplitFieldNames(index.Fields))
        allPresent = allPresent && FindField(name) != nullptr;
    if (allPresent)
      return index.Fields;
  }
  return {};
}

} // namespace qorvan
