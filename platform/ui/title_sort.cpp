/*
 * Sorts rows after a click on a column title, in two ways. SortByTitle keeps the direction in the
 * dataset's index definitions, while TAlternatingSort keeps it in its own FDirection.
 */
#include "platform/ui/title_sort.h"

#include "platform/data/field_defs.h"

namespace platform {
namespace {

// An index counts as descending by its option or by a non-empty list of descending fields.
bool IsDescending(const TIndexDef& def) {
  return def.Has(TIndexOption::ixDescending) || !def.DescFields.empty();
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

} // namespace

void SortByTitle(TClientDataSet& dataSet, const std::string& fieldName) {
  try {
    TField* field = dataSet.FindField(fieldName);
    if (field == nullptr || field->IsCalculated())
      return;
    std::string chosen = kDefaultOrderIndex;
    const bool inUse = SameText(fieldName, dataSet.IndexName());
    dataSet.IndexDefs().Update();
    const int existing = dataSet.IndexDefs().IndexOf(fieldName);
    bool descending = false;
    if (existing >= 0) {
      chosen = fieldName;
      descending = !IsDescending(dataSet.IndexDefs()[existing]);
    }
    // An index that exists but is not in use is only selected, which keeps its direction. The one
    // in use is deleted and added again reversed: the first click on NAME adds an ascending index,
    // the second rebuilds it descending.
    if (existing < 0 || inUse) {
      if (inUse) {
        try {
          dataSet.DeleteIndex(fieldName);
        } catch (const std::exception&) {
        }
      }
      try {
        dataSet.AddIndex(fieldName, fieldName, {}, descending ? fieldName : std::string());
        chosen = fieldName;
      } catch (const std::exception&) {
        if (inUse)
          chosen = kDefaultOrderIndex;
      }
    }
    try {
      dataSet.SetIndexName(chosen);
    } catch (const std::exception&) {
    }
  } catch (const std::exception&) {
    // the rows keep their order
  }
}

void TAlternatingSort::Click(TMemTable& table, const std::string& fieldName) {
  if (!table.Active())
    return;
  const bool descending = FDirection == "ASC";
  try {
    table.SortOnFields(fieldName, false, descending);
    // Changed only after the sort succeeds, so a failed click does not use up a direction.
    FDirection = descending ? "DES" : "ASC";
    table.First();
  } catch (const std::exception&) {
    // the rows keep their order
  }
}

} // namespace platform
