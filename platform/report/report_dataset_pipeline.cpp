#include "platform/report/report_dataset_pipeline.h"
#include "engine/runtime/best_effort.h"

#include <stdexcept>

namespace platform {

namespace {

bool IsNumberField(TFieldType type) {
  switch (type) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftFloat:
  case ftCurrency:
  case ftBCD:
  case ftAutoInc:
  case ftLargeint:
  case ftFMTBcd:
  case ftLongWord:
  case ftShortint:
  case ftByte:
  case ftExtended:
  case ftSingle:
    return true;
  default:
    return false;
  }
}

} // namespace

TReportValue ReportValueOf(const TField& field) {
  if (field.IsNull())
    return TReportValue();
  const TFieldType type = field.DataType();
  if (IsNumberField(type))
    return TReportValue::OfNumber(field.AsFloat(), field.DisplayText());
  if (type == ftDate || type == ftDateTime || type == ftTimeStamp)
    return TReportValue::OfDate(field.AsDateTime());
  if (type == ftBoolean)
    return TReportValue::OfBoolean(field.AsBoolean());
  return TReportValue::OfText(field.AsString());
}

TDataSetPipeline::TDataSetPipeline(TDataSource& source) {
  FLink.SetDataSource(&source);
}

TDataSetPipeline::~TDataSetPipeline() {
  // The dataset stays where the report left it.
  qorvan::BestEffortCleanup([&] {
    TDataSet* dataSet = FLink.DataSet();
    if (dataSet != nullptr && dataSet->Active() && !FStart.empty() && dataSet->BookmarkValid(FStart))
      dataSet->GotoBookmark(FStart);
    if (dataSet != nullptr && FControlsHeld)
      dataSet->EnableControls();
  });
}

TDataSet& TDataSetPipeline::DataSet() const {
  TDataSet* dataSet = FLink.DataSet();
  if (dataSet == nullptr || !dataSet->Active())
    throw std::logic_error("the report's data source has no open dataset");
  return *dataSet;
}

void TDataSetPipeline::First() {
  TDataSet& dataSet = DataSet();
  if (!FControlsHeld) {
    FStart = dataSet.IsEmpty() ? TBookmark() : dataSet.GetBookmark();
    dataSet.DisableControls();
    FControlsHeld = true;
  }
  dataSet.First();
  ++FMove;
  FRows.clear();
  FRow = 0;
  if (!dataSet.Eof())
    FRows.push_back(dataSet.GetBookmark());
}

void TDataSetPipeline::Next() {
  TDataSet& dataSet = DataSet();
  dataSet.Next();
  ++FMove;
  ++FRow;
  if (!dataSet.Eof() && static_cast<size_t>(FRow) == FRows.size())
    FRows.push_back(dataSet.GetBookmark());
}

bool TDataSetPipeline::Eof() const {
  return DataSet().Eof();
}

void TDataSetPipeline::MoveToRow(int rowNumber) {
  if (rowNumber < 0 || static_cast<size_t>(rowNumber) >= FRows.size())
    throw std::out_of_range("the report moved to a row it has not read");
  DataSet().GotoBookmark(FRows[static_cast<size_t>(rowNumber)]);
  ++FMove;
  FRow = rowNumber;
}

TDataSetPipeline::TFoundField& TDataSetPipeline::Found(const std::string& fieldName) const {
  const TFields& fields = DataSet().Fields();
  TFoundField& found = FFound[fieldName];
  if (found.Field != nullptr && found.Index < fields.Count() && &fields[found.Index] == found.Field)
    return found;
  const TField* field = fields.FindField(fieldName);
  if (field == nullptr) {
    FFound.erase(fieldName);
    throw std::invalid_argument("the report's data has no field '" + fieldName + "'");
  }
  found = {fields.IndexOf(field), field, TReportValue(), 0};
  return found;
}

TReportValue TDataSetPipeline::FieldValue(const std::string& fieldName) const {
  TFoundField& found = Found(fieldName);
  if (found.Move != FMove) {
    found.Value = ReportValueOf(*found.Field);
    found.Move = FMove;
  }
  return found.Value;
}

} // namespace platform
