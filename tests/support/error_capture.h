#pragma once

#include "engine/runtime/engine_error.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace qorvan::test {

// The engine code of the error an action raises, 0 when it raises none; any other exception passes.
inline int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQORVANEngineError& error) {
    return error.ErrorCode();
  }
  return 0;
}

// The message of whatever exception an action throws, "(no error)" when it throws none.
inline std::string ErrorMessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

// The integer field "Id" of every row of a dataset, first to last.
template <class TDataSet> std::vector<int> Ids(TDataSet& ds) {
  std::vector<int> ids;
  ds.First();
  while (!ds.Eof()) {
    ids.push_back(ds.FieldByName("Id").AsInteger());
    ds.Next();
  }
  return ids;
}

} // namespace qorvan::test
