#include "platform/report/report_fonts.h"

#include <deque>
#include <mutex>
#include <stdexcept>

namespace platform {

namespace {

// The fonts by number; a deque keeps the references given out valid as fonts are added.
struct TFontTable {
  std::mutex Lock;
  std::deque<TReportFont> Fonts{TReportFont{}};
};

TFontTable& Table() {
  static TFontTable table;
  return table;
}

} // namespace

TReportFontId ReportFontId(const TReportFont& font) {
  TFontTable& table = Table();
  const std::lock_guard<std::mutex> guard(table.Lock);
  for (size_t i = 0; i < table.Fonts.size(); ++i)
    if (table.Fonts[i] == font)
      return static_cast<TReportFontId>(i);
  table.Fonts.push_back(font);
  return static_cast<TReportFontId>(table.Fonts.size() - 1);
}

const TReportFont& ReportFontOf(TReportFontId id) {
  TFontTable& table = Table();
  const std::lock_guard<std::mutex> guard(table.Lock);
  if (id >= table.Fonts.size())
    throw std::out_of_range("no report font numbered " + std::to_string(id));
  return table.Fonts[id];
}

} // namespace platform
