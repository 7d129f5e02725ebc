// The program's SQL functions and their engine definitions.

#include "engine/components/sql_functions.h"

#include "engine/components/engine_instance.h"
#include "engine/components/engine_mappings.h"
#include "engine/components/query_params.h"
#include "platform/data/db_error.h"
#include "platform/data/variant.h"

namespace qorvan {

using platform::TFieldType;

void TQORVANFunctions::CheckEngineInactive() {
  EngineInstance().CheckInactive();
}

// Drops every cached resolution, not just the one of the changed function, because a new or
// renamed function can alter which item is the first of its name for others too.
void TQORVANFunctions::Changed() {
  for (auto& item : FItems)
    item->FRef = nullptr;
}

// Resolves on first use and caches the result. With two functions named Tax at positions 0 and 1,
// the second one's Ref() yields the first. An unnamed function stands for itself, so several
// unnamed ones are not merged.
const TQORVANFunction& TQORVANFunction::Ref() const {
  if (FRef == nullptr) {
    FRef = this;
    if (!FName.empty())
      if (const TQORVANFunction* first = FCollection.FindFunction(FName))
        FRef = first;
  }
  return *FRef;
}

const std::string& TQORVANFunction::Name() const {
  return FName;
}

void TQORVANFunction::SetName(const std::string& value) {
  // Setting the present name again returns before the engine check, so it does not raise even
  // while the engine is active.
  if (value == FName)
    return;
  TQORVANFunctions::CheckEngineInactive();
  FName = value;
  FCollection.Changed();
}

TFieldType TQORVANFunction::ResultType() const {
  return Ref().FResultType;
}

void TQORVANFunction::SetResultType(TFieldType value) {
  if (value == FResultType)
    return;
  TQORVANFunctions::CheckEngineInactive();
  FResultType = value;
}

void TQORVANFunction::SetParams(const std::vector<TFieldType>& value) {
  TQORVANFunctions::CheckEngineInactive();
  FParams = value;
}

void TQORVANFunction::CreateFunctionParam(TFieldType dataType) {
  TQORVANFunctions::CheckEngineInactive();
  FParams.push_back(dataType);
}

void TQORVANFunction::Assign(const TQORVANFunction& source) {
  TQORVANFunctions::CheckEngineInactive();
  // Takes the result type through Ref(), so copying from a duplicate takes the type of the first
  // function of that name. The name is replaced as well, which is why the cached resolutions are
  // dropped below.
  FResultType = source.ResultType();
  FName = source.FName;
  FParams = source.FParams;
  FCollection.Changed();
}

const TQORVANFunction& TQORVANFunctions::Items(int index) const {
  if (index < 0 || index >= Count())
    platform::DatabaseError("List index out of bounds");
  return FItems[static_cast<size_t>(index)]->Ref();
}

TQORVANFunction& TQORVANFunctions::CreateFunction(TFieldType resultType, const std::string& name) {
  CheckEngineInactive();
  auto function = std::make_unique<TQORVANFunction>(*this);
  function->FName = name;
  function->FResultType = resultType;
  FItems.push_back(std::move(function));
  Changed();
  // The reference stays valid when more functions are added, since each one is a separate heap
  // object; it ends with Clear() or the collection.
  return *FItems.back();
}

void TQORVANFunctions::Clear() {
  CheckEngineInactive();
  // No call to Changed() is needed: the cached pointers live in the items and go with them.
  FItems.clear();
}

// Searches from the front, which makes the first of several equal names win. It compares FName
// directly and must not go through Ref(), which calls this method.
TQORVANFunction* TQORVANFunctions::FindFunction(const std::string& name) const {
  for (const auto& item : FItems)
    if (platform::CompareVariants(platform::TVariant(item->FName), platform::TVariant(name), true) == 0)
      return item.get();
  return nullptr;
}

TQORVANFunction& TQORVANFunctions::FunctionByName(const std::string& name) const {
  TQORVANFunction* function = FindFunction(name);
  if (function == nullptr)
    platform::DatabaseErrorFmt("Function '%s' not found", name);
  return *function;
}

bool TQORVANFunctions::IsEqual(const TQORVANFunctions& other) const {
  if (Count() != other.Count())
    return false;
  // Compares position by position, so the same functions in another order count as different.
  // Names are each item's own, result types the resolved ones.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->FName != other.FItems[i]->FName ||
        FItems[i]->ResultType() != other.FItems[i]->ResultType())
      return false;
  return true;
}

std::vector<TFunctionDefinition> TQORVANFunctions::BuildFunctionDefinitions() const {
  std::vector<TFunctionDefinition> definitions;
  for (int i = 0; i < Count(); ++i) {
    // The name comes from the item itself, the types from the function it resolves to. A second
    // Tax is thus still listed, but with the first one's result and parameter types.
    const TQORVANFunction& own = *FItems[static_cast<size_t>(i)];
    const TQORVANFunction& function = Items(i);
    TFunctionDefinition definition;
    // The cut comes after the conversion, so the limit counts core characters.
    definition.FunctionName = ToCore(own.Name()).substr(0, kMaxFunctionNameLength);
    ParamEngineType(function.ResultType(), definition.ResultType, definition.ResultSubType);
    if (definition.ResultType == 0)
      platform::DatabaseErrorFmt("No function result type for function '%s'", own.Name());
    // Must precede the loop and the cast: the loop writes into definition.ParamDefinitions by
    // index, and the count is narrowed to one byte.
    if (function.Params().size() > kMaxFunctionParams)
      platform::DatabaseErrorFmt("Function '%s' has more than 64 parameters", own.Name());
    definition.ParamCount = static_cast<uint8_t>(function.Params().size());
    for (size_t k = 0; k < function.Params().size(); ++k) {
      TFunctionParamDefinition& param = definition.ParamDefinitions[k];
      ParamEngineType(function.Params()[k], param.DataType, param.SubType);
      if (param.DataType == 0)
        platform::DatabaseErrorFmt("Function parameter data type missing for function '%s'", own.Name());
    }
    definitions.push_back(definition);
  }
  return definitions;
}

} // namespace qorvan
