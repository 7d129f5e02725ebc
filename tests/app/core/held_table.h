#pragma once

// A table held open exclusively by a component of the test's own, as another workstation would: every
// write to it through the data module fails until the holder goes.

#include "app/core/data_module.h"
#include "engine/components/table.h"

#include <string>

namespace quendor::testing {

class THeldTable {
public:
  THeldTable(TDM& dm, const std::string& name) {
    Table_.SetSessionName(dm.Session1().SessionName());
    Table_.SetDatabaseName("Database1");
    Table_.SetTableName(name);
    Table_.SetExclusive(true);
    Table_.Open();
  }

private:
  qorvan::TQORVANTable Table_;
};

} // namespace quendor::testing
