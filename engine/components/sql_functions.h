#pragma once

// TQORVANFunctions: the scalar functions the program adds to SQL and filter expressions, each with a
// name, a result type and the types of its parameters (by position). The engine reads them once when
// it starts, so they change only while the engine is inactive ("Cannot perform this operation when
// the engine is active"). Two functions of one name resolve to the first.

#include "engine/runtime/function_definition.h"
#include "platform/data/db_types.h"

#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TQORVANFunctions;

class TQORVANFunction {
public:
  explicit TQORVANFunction(TQORVANFunctions& collection) : FCollection(collection) {}

  const std::string& Name() const;
  void SetName(const std::string& value);
  platform::TFieldType ResultType() const;
  void SetResultType(platform::TFieldType value);
  const std::vector<platform::TFieldType>& Params() const { return FParams; }
  void SetParams(const std::vector<platform::TFieldType>& value);
  void CreateFunctionParam(platform::TFieldType dataType);
  void Assign(const TQORVANFunction& source);

private:
  friend class TQORVANFunctions;
  const TQORVANFunction& Ref() const;

  TQORVANFunctions& FCollection;
  mutable const TQORVANFunction* FRef = nullptr;
  std::string FName;
  platform::TFieldType FResultType = platform::ftUnknown;
  std::vector<platform::TFieldType> FParams;
};

class TQORVANFunctions {
public:
  TQORVANFunctions() = default;
  TQORVANFunctions(const TQORVANFunctions&) = delete;
  TQORVANFunctions& operator=(const TQORVANFunctions&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // The function at that position after name resolution.
  const TQORVANFunction& Items(int index) const;
  TQORVANFunction& CreateFunction(platform::TFieldType resultType, const std::string& name);
  void Clear();
  TQORVANFunction* FindFunction(const std::string& name) const;
  // "Function '%s' not found".
  TQORVANFunction& FunctionByName(const std::string& name) const;
  bool IsEqual(const TQORVANFunctions& other) const;

  // The engine's form of every function: "No function result type for function '%s'",
  // "Function parameter data type missing for function '%s'", and more than 64 parameters refused.
  std::vector<TFunctionDefinition> BuildFunctionDefinitions() const;

  // Raises while the engine is active; every change goes through it first.
  static void CheckEngineInactive();
  void Changed();

private:
  std::vector<std::unique_ptr<TQORVANFunction>> FItems;
};

} // namespace qorvan
