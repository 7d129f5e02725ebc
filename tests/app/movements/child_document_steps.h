#pragma once

// What the second-process commands of the document tests share: a tab's first step (the rows of one
// document read into the list it shows) and the answer of a controller's write.

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "platform/data/mem_table.h"

#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {

// The rows `statement` gives for document `number` (its one parameter), read on the data module's
// Query0 into a new list, as a tab loads the document it shows.
inline std::unique_ptr<platform::TMemTable> ReadShownRows(const std::vector<std::string>& statement,
                                                          int number) {
  qorvan::TQORVANQuery& query = quendor::DM().Query0();
  quendor::FillQuery(query, statement);
  quendor::Param(query, 0).SetAsInteger(number);
  query.Open();
  auto rows = std::make_unique<platform::TMemTable>();
  rows->LoadFromDataSet(query, 9999, true);
  query.Close();
  return rows;
}

// "ok true <message>" or "ok false <message>" after a controller's write.
template <class TController> std::string WriteAnswer(bool done, const TController& controller) {
  return std::string(done ? "ok true " : "ok false ") + controller.MSG_MENSAGEM.toStdString();
}

} // namespace qorvan::test
