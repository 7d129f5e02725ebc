#include "platform/data/provider.h"

#include "platform/data/db_error.h"

namespace platform {

void TDataSetProvider::SetDataSet(TDataSet* dataSet) {
  if (FDataSet != nullptr) {
    RemoveFreeNotification(FDataSet);
  }
  FDataSet = dataSet;
  if (FDataSet != nullptr) {
    FreeNotification(FDataSet);
  }
}

void TDataSetProvider::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component == FDataSet) {
    FDataSet = nullptr;
  }
}

void TDataSetProvider::CheckCommandText(const std::string& commandText) {
  if (!commandText.empty() && !Has(TProviderOption::poAllowCommandText)) {
    DatabaseError(msg::CommandTextNotAllowed, this);
  }
}

TDataSet& TDataSetProvider::BeginFetch(const std::string& commandText, const TParams* params, bool& opened) {
  opened = false;
  if (FDataSet == nullptr) {
    DatabaseError(msg::NoDataSet, this);
  }
  CheckCommandText(commandText);
  if (!commandText.empty()) {
    FDataSet->Close();
    FDataSet->PSSetCommandText(commandText);
  }
  if (params != nullptr && params->Count() > 0) {
    FDataSet->PSSetParams(*params);
  }
  if (!FDataSet->Active()) {
    FDataSet->Open();
    opened = true;
  }
  return *FDataSet;
}

void TDataSetProvider::EndFetch(bool opened) {
  if (opened && FDataSet != nullptr) {
    FDataSet->Close();
  }
}

std::string TDataSetProvider::KeyFields() {
  return FDataSet != nullptr ? FDataSet->PSGetKeyFields() : std::string();
}

void TDataSetProvider::DefaultOrder(std::string& fields, std::string& descFields) {
  fields.clear();
  descFields.clear();
  if (FDataSet == nullptr || Has(TProviderOption::poRetainServerOrder)) {
    return;
  }
  if (std::unique_ptr<TIndexDef> order = FDataSet->PSGetDefaultOrder()) {
    fields = order->Fields;
    descFields = order->DescFields;
    if (descFields.empty() && order->Has(TIndexOption::ixDescending)) {
      descFields = order->Fields;
    }
    return;
  }
  fields = KeyFields();
}

int TDataSetProvider::Execute(const std::string& commandText, const TParams* params) {
  if (FDataSet == nullptr) {
    DatabaseError(msg::NoDataSet, this);
  }
  if (!Has(TProviderOption::poAllowCommandText)) {
    DatabaseError(msg::CommandTextNotAllowed, this);
  }
  if (!commandText.empty()) {
    return FDataSet->PSExecuteStatement(commandText, params, nullptr);
  }
  if (params != nullptr && params->Count() > 0) {
    FDataSet->PSSetParams(*params);
  }
  FDataSet->PSExecute();
  return 0;
}

} // namespace platform
