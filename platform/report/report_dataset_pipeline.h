#pragma once

// A report pipeline on a data source: the report reads the rows of the source's dataset through a data
// link, from the first row, by field name. The dataset's controls are held still while a report walks
// it, and it is back on the row it stood on when the pipeline is destroyed. UI thread only.

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/report/report_pipeline.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

// The report value of a field of the current record: numbers with their display text (none without
// `displayText`), dates, Booleans, null for a null field, text otherwise.
TReportValue ReportValueOf(const TField& field, bool displayText = true);
// The same written over `value`, whose room for a text may serve again.
void ReadReportValue(const TField& field, bool displayText, TReportValue& value);
// The same read from the field's slot in the current record (TDataSet::RecordSlot: its null byte, then
// `slotSize` value bytes) when `slot` is given.
void ReadReportValueAt(const TField& field, bool displayText, TReportValue& value, const uint8_t* slot,
                       int slotSize);

class TDataSetPipeline : public TReportPipeline {
public:
  // The source must have an open dataset while the report runs.
  explicit TDataSetPipeline(TDataSource& source);
  ~TDataSetPipeline() override;

  void First() override;
  void Next() override;
  bool Eof() const override;
  int RowNumber() const override { return FRow; }
  void MoveToRow(int rowNumber) override;
  // Raises std::invalid_argument for a field the dataset does not have.
  TReportValue FieldValue(const std::string& fieldName) const override;
  int FieldNumber(const std::string& fieldName) const override;
  TReportValue FieldValueAt(int number, bool displayText) const override;
  void ReadFieldAt(int number, bool displayText, TReportValue& value) const override;

private:
  TDataSet& DataSet() const;
  // A field the report reads: looked up by name once, then taken from where it was found while the
  // dataset still has it there; its value is made once per row (a report reads every field of every
  // row many times, and it does not change the rows it prints).
  struct TFoundField {
    int Index = -1;
    const TField* Field = nullptr;
    TReportValue Value;
    unsigned Move = 0;   // FMove when Value was made
    bool InSlot = false; // the dataset says where in its records the value sits: Slot
    TDataSet::TRecordSlot Slot;
  };
  TFoundField& Found(const std::string& fieldName) const;
  // `found` checked against the dataset's fields, looked up again by name when they changed.
  TFoundField& Find(const std::string& fieldName, TFoundField& found) const;
  void KeepMark(const TBookmark& mark);

  TDataLink FLink;
  // The bookmarks of the rows read so far, by row number: their bytes one after the other, and where
  // each ends (a report reads hundreds of thousands of rows: no block of its own per bookmark).
  std::vector<uint8_t> FMarks;
  std::vector<size_t> FMarkEnds;
  int FRow = 0;
  TBookmark FStart;
  bool FControlsHeld = false;
  mutable std::unordered_map<std::string, TFoundField> FFound;
  mutable std::vector<std::pair<std::string, TFoundField>> FNumbered; // by field number
  unsigned FMove = 1;                                                 // counts the moves from row to row
};

} // namespace platform
