/*
 * Gives the sort fields found for the names one shared direction and case rule, then installs
 * them; needs an open table.
 */
#include "platform/data/mem_table.h"

namespace platform {

void TMemTable::SortOnFields(const std::string& fields, bool caseInsensitive, bool descending) {
  CheckActive();
  std::vector<TSortField> sort = SortFieldsFor(fields, "", "");
  for (TSortField& field : sort) {
    field.Descending = descending;
    field.CaseInsensitive = caseInsensitive;
  }
  SetSortFields(std::move(sort));
}

} // namespace platform
