#pragma once

// Rows for the report tests and a few helpers to read display lists.

#include "platform/report/display_list.h"
#include "platform/report/report_pipeline.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::test {

using TRow = std::map<std::string, TReportValue>;

class TRowsPipeline : public TReportPipeline {
public:
  explicit TRowsPipeline(std::vector<TRow> rows) : FRows(std::move(rows)) {}
  void First() override { FRow = 0; }
  void Next() override { ++FRow; }
  bool Eof() const override { return FRow >= FRows.size(); }
  int RowNumber() const override { return static_cast<int>(FRow); }
  void MoveToRow(int rowNumber) override { FRow = static_cast<size_t>(rowNumber); }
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

// The texts of a page in drawing order.
inline std::vector<std::string> PageTexts(const TDisplayPage& page) {
  std::vector<std::string> texts;
  for (const TDrawItem& item : page.Items)
    if (item.Kind == TDrawItem::TKind::Text)
      texts.push_back(item.Text);
  return texts;
}

// The first text item of the page that reads `text`, or null.
inline const TDrawItem* FindText(const TDisplayPage& page, const std::string& text) {
  for (const TDrawItem& item : page.Items)
    if (item.Kind == TDrawItem::TKind::Text && item.Text == text)
      return &item;
  return nullptr;
}

} // namespace platform::test
