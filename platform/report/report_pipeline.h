#pragma once

// Where a report's rows come from: a pipeline walks its rows from the first to the last and gives the
// value of a field of the current row. The report engine walks it twice (its two passes); a pipeline
// on a dataset (report_dataset_pipeline.h) is the one the application uses.

#include <string>
#include <vector>

namespace platform {

struct TReportValue {
  enum class TKind { Null, Text, Number, Date, Boolean };
  TKind Kind = TKind::Null;
  double Number = 0; // numbers; dates and times as day numbers from 30/12/1899
  bool Boolean = false;
  std::string Text; // text values, and the display text of any other kind (UTF-8)

  static TReportValue OfText(std::string text) {
    TReportValue value;
    value.Kind = TKind::Text;
    value.Text = std::move(text);
    return value;
  }
  static TReportValue OfNumber(double number, std::string displayText = std::string()) {
    TReportValue value;
    value.Kind = TKind::Number;
    value.Number = number;
    value.Text = std::move(displayText);
    return value;
  }
  static TReportValue OfDate(double dayNumber) {
    TReportValue value;
    value.Kind = TKind::Date;
    value.Number = dayNumber;
    return value;
  }
  static TReportValue OfBoolean(bool boolean) {
    TReportValue value;
    value.Kind = TKind::Boolean;
    value.Boolean = boolean;
    value.Text = boolean ? "True" : "False";
    return value;
  }
};

class TReportPipeline {
public:
  virtual ~TReportPipeline() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  // The current row's place (0 for the first row) and a return to a place taken from it: the engine
  // looks ahead to see whether a group fits on the page.
  virtual int RowNumber() const = 0;
  virtual void MoveToRow(int rowNumber) = 0;
  // The value of `fieldName` in the current row. Raises std::invalid_argument for a field the rows do
  // not have, so a misspelt report field is an error, not a blank.
  virtual TReportValue FieldValue(const std::string& fieldName) const = 0;

  // The same by number, for a caller that reads a few fields of every row: FieldNumber numbers a name
  // once, FieldValueAt reads the field of that number in the current row (raising as FieldValue does).
  // Without `displayText` a number may come without its display text, for a caller that formats it
  // itself. The defaults read FieldValue by name.
  virtual int FieldNumber(const std::string& fieldName) const {
    FNumbered.push_back(fieldName);
    return static_cast<int>(FNumbered.size()) - 1;
  }
  virtual TReportValue FieldValueAt(int number, bool displayText) const {
    (void)displayText;
    return FieldValue(FNumbered.at(static_cast<size_t>(number)));
  }
  // FieldValueAt written over `value`, whose room for a text may serve again.
  virtual void ReadFieldAt(int number, bool displayText, TReportValue& value) const {
    value = FieldValueAt(number, displayText);
  }

private:
  mutable std::vector<std::string> FNumbered;
};

} // namespace platform
