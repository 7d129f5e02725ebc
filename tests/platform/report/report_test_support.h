/*
 * Supplies the same rows in two forms, a pipeline cursor that a report walks and an open
 * TMemTable, and looks up the texts drawn on a page. A row is a std::map, so its fields come in
 * name order however a test writes them, and the table builder depends on that. The cursor owns
 * its rows and one position; the free functions keep no state.
 */
#pragma once

// Rows for the report tests and a few helpers to read display lists.

#include "platform/data/mem_table.h"
#include "platform/report/display_list.h"
#include "platform/report/report_pipeline.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::test {

using TRow = std::map<std::string, TReportValue>;

// The position counts from 0 and Eof holds once it reaches the row count, so with no rows Eof
// holds from the start.
class TRowsPipeline : public TReportPipeline {
public:
  explicit TRowsPipeline(std::vector<TRow> rows) : FRows(std::move(rows)) {}
  void First() override { FRow = 0; }
  void Next() override { ++FRow; }
  bool Eof() const override { return FRow >= FRows.size(); }
  int RowNumber() const override { return static_cast<int>(FRow); }
  // Takes what RowNumber returned, the end position included, and does no range check.
  void MoveToRow(int rowNumber) override { FRow = static_cast<size_t>(rowNumber); }
  // An unknown name throws instead of reading as blank; a blank field must be in the row with an
  // empty TReportValue.
  TReportValue FieldValue(const std::string& fieldName) const override {
    if (Eof())
      throw std::logic_error("no current row");
    const auto found = FRows[FRow].find(fieldName);
    if (found == FRows[FRow].end())
      throw std::invalid_argument("no field '" + fieldName + "'");
    return found->second;
  }

private:
  std::vector<TRow> FRows;
  size_t FRow = 0;
};

// An open in-memory table holding the rows; its fields follow the first row's names and value kinds
// (every row has the same fields).
inline std::unique_ptr<TMemTable> MemTableOf(const std::vector<TRow>& rows) {
  auto table = std::make_unique<TMemTable>();
  // With no rows the table still gets one text field, Codigo, and no records.
  const TRow sample = rows.empty() ? TRow{{"Codigo", TReportValue::OfText("")}} : rows.front();
  for (const auto& [name, value] : sample) {
    switch (value.Kind) {
    case TReportValue::TKind::Number:
      table->FieldDefs().Add(name, ftFloat);
      break;
    case TReportValue::TKind::Date:
      table->FieldDefs().Add(name, ftDate);
      break;
    case TReportValue::TKind::Boolean:
      table->FieldDefs().Add(name, ftBoolean);
      break;
    // A Null in the first row also lands here, making the field text whatever later rows hold.
    default:
      table->FieldDefs().Add(name, ftString, 200);
      break;
    }
  }
  table->CreateDataSet();
  for (const TRow& row : rows) {
    std::vector<TVariant> values;
    // Values are matched to fields by position: a row written as Qtde, Codigo gives Codigo, Qtde
    // here and in the definitions above.
    for (const auto& [name, value] : row) {
      switch (value.Kind) {
      case TReportValue::TKind::Null:
        values.push_back(TVariant::Null());
        break;
      case TReportValue::TKind::Number:
        values.push_back(TVariant(value.Number));
        break;
      case TReportValue::TKind::Date:
        values.push_back(TVariant::Date(value.Number));
        break;
      case TReportValue::TKind::Boolean:
        values.push_back(TVariant(value.Boolean));
        break;
      case TReportValue::TKind::Text:
        values.push_back(TVariant(value.Text));
        break;
      }
    }
    table->AppendRecord(values);
  }
  return table;
}

// The texts of a page in drawing order.
inline std::vector<std::string> PageTexts(const TDisplayPage& page) {
  std::vector<std::string> texts;
  for (const TDrawItem& item : page.Items)
    if (item.Kind() == TDrawItem::TKind::Text)
      texts.emplace_back(item.Text());
  return texts;
}

// The first text item of the page that reads `text`, or null.
inline const TDrawItem* FindText(const TDisplayPage& page, const std::string& text) {
  // The whole text must match, and the pointer refers into page.Items, so the page must outlive it
  // unchanged.
  for (const TDrawItem& item : page.Items)
    if (item.Kind() == TDrawItem::TKind::Text && item.Text() == text)
      return &item;
  return nullptr;
}

} // namespace platform::test
