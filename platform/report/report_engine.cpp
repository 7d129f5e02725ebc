#include "platform/report/report_engine.h"

#include "engine/runtime/page_populator.h"
#include "platform/report/page_memory.h"
#include "platform/report/report_text_metrics.h"

#include <QDate>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace platform {

namespace {

// Threads that map the memory of the pages ahead of the drawing pass once the first pass has counted
// items for this many bytes (a shorter report is done before threads would help), and the bytes an
// item is taken to hold there (its 16 and a share of the longer texts).
constexpr unsigned kPopulators = 2;
constexpr size_t kPopulatedPages = size_t{8} << 20;
constexpr size_t kBytesPerItem = 20;

// Equal values of a group's break field. A number is compared by its value alone: it may have been
// read with its display text or without.
bool SameValue(const TReportValue& a, const TReportValue& b) {
  if (a.Kind != b.Kind)
    return false;
  switch (a.Kind) {
  case TReportValue::TKind::Null:
    return true;
  case TReportValue::TKind::Number:
  case TReportValue::TKind::Date:
    return a.Number == b.Number;
  case TReportValue::TKind::Boolean:
    return a.Boolean == b.Boolean;
  case TReportValue::TKind::Text:
    return a.Text == b.Text;
  }
  return false;
}

// a == b, eight bytes at a time: a field's name is compared each time an element reads the field.
bool SameName(const std::string& a, const std::string& b) {
  const size_t size = a.size();
  if (size != b.size())
    return false;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t left = 0, right = 0;
    std::memcpy(&left, a.data() + i, 8);
    std::memcpy(&right, b.data() + i, 8);
    if (left != right)
      return false;
  }
  for (; i < size; ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

// The data fields a report's elements read, so the last row of a group can be kept for its footer.
void CollectFields(const TReportBand& band, std::vector<std::string>& fields) {
  for (const auto& element : band.Elements()) {
    std::string field;
    if (auto* text = dynamic_cast<const TReportDBText*>(element.get()))
      field = text->DataField;
    else if (auto* calc = dynamic_cast<const TReportDBCalc*>(element.get()))
      field = calc->DataField;
    else if (auto* check = dynamic_cast<const TReportDBCheckBox*>(element.get()))
      field = check->DataField;
    else if (auto* code = dynamic_cast<const TReportBarCode*>(element.get()))
      field = code->DataField;
    if (!field.empty() && std::find(fields.begin(), fields.end(), field) == fields.end())
      fields.push_back(field);
  }
}

void CollectCalcs(const TReportBand& band, std::vector<TReportDBCalc*>& calcs) {
  for (const auto& element : band.Elements())
    if (auto* calc = dynamic_cast<TReportDBCalc*>(element.get()))
      calcs.push_back(calc);
}

class TReportGenerator final : public TReportState {
public:
  explicit TReportGenerator(TReport& report) : FReport(report), FPipeline(*report.Pipeline) {
    FPrintDate = report.PrintDate.empty() ? QDate::currentDate().toString("dd/MM/yyyy").toStdString()
                                          : report.PrintDate;
    std::vector<const TReportBand*> bands{&report.Title, &report.Header, &report.Detail, &report.Footer,
                                          &report.Summary};
    for (const auto& group : report.Groups()) {
      bands.push_back(&group->Header);
      bands.push_back(&group->Footer);
      FFields.push_back(group->BreakField);
    }
    for (const TReportBand* band : bands) {
      CollectFields(*band, FFields);
      CollectCalcs(*band, FCalcs);
    }
    for (size_t i = 0; i < FFields.size(); ++i)
      FFieldPlace.emplace(FFields[i], i); // the first of a repeated name, as a search would find
    FReportFields = FFields.size();
    FLastRow.resize(FFields.size());
    FLastRowRead.resize(FFields.size());
    FCurrent.resize(FFields.size());
    FLastBreak.resize(GroupCount());
    for (size_t i = 0; i < GroupCount(); ++i)
      FBreakPlaces.push_back(FFieldPlace.at(Group(i).BreakField));
    const double between = report.PageWidth - report.MarginLeft - report.MarginRight;
    FColumns = std::max(1, report.Columns);
    FColumnWidth = report.ColumnWidth > 0 ? report.ColumnWidth : between / FColumns;
  }

  TDisplayList Generate() {
    // The first pass only counts the pages and the items they will hold: what it would draw is thrown
    // away. Meanwhile other threads make the memory of those items ready for the second.
    FMemory = NewPageMemory();
    FDrawing = false;
    Run();
    FPageCount = static_cast<int>(FList.Pages.size());
    FDrawing = true;
    Run();
    FPopulator.reset();
    FMemory->ReleaseUnused();
    FList.DocumentName = FReport.DocumentName;
    return std::move(FList);
  }

  // ---- TReportState ----
  TReportValue FieldValue(const std::string& fieldName) const override {
    return FieldValueRef(fieldName, true);
  }
  const TReportValue& FieldValueRef(const std::string& fieldName, bool displayText) const override {
    const size_t place = PlaceOf(fieldName);
    if (FUseLastRow && place < FReportFields)
      return LastRowValue(place);
    return CurrentValue(place, displayText);
  }
  int PageNumber() const override { return FPageNumber; }
  int PageCount() const override { return FPageCount; }
  const std::string& PrintDate() const override { return FPrintDate; }
  double TextHeight(const std::string& text, const TReportFont& font, double width) const override {
    return ReportTextHeight(text, font, width);
  }

private:
  size_t GroupCount() const { return FReport.Groups().size(); }
  TReportGroup& Group(size_t i) const { return *FReport.Groups()[i]; }

  // The place of a field name in FFields, a name the report's elements did not name getting a place of
  // its own. Elements ask by their own DataField, so the place is remembered by the name's address and
  // taken again while the text there is still the same.
  size_t PlaceOf(const std::string& fieldName) const {
    for (const TNamePlace& known : FNamePlaces)
      if (known.Name == &fieldName && SameName(known.Text, fieldName))
        return known.Place;
    auto found = FFieldPlace.find(fieldName);
    if (found == FFieldPlace.end()) {
      found = FFieldPlace.emplace(fieldName, FFields.size()).first;
      FFields.push_back(fieldName);
      FCurrent.emplace_back();
    }
    for (TNamePlace& known : FNamePlaces)
      if (known.Name == &fieldName) {
        known = {&fieldName, fieldName, found->second};
        return found->second;
      }
    FNamePlaces.push_back({&fieldName, fieldName, found->second});
    return found->second;
  }

  // The value of FFields[place] in the current row, read once per row (again when its display text is
  // wanted after a read without it).
  const TReportValue& CurrentValue(size_t place, bool displayText) const {
    TCurrentValue& current = FCurrent[place];
    if (current.Stamp == FRowStamp && (current.WithText || !displayText))
      return current.Value;
    if (current.Number < 0)
      current.Number = FPipeline.FieldNumber(FFields[place]);
    current.Stamp = 0; // a read that fails leaves no value
    FPipeline.ReadFieldAt(current.Number, displayText, current.Value);
    current.WithText = displayText;
    current.Stamp = FRowStamp;
    return current.Value;
  }

  // The pipeline's moves: each makes the current row's values read again.
  void PipelineFirst() {
    ++FRowStamp;
    FPipeline.First();
  }
  void PipelineNext() {
    ++FRowStamp;
    FPipeline.Next();
  }
  void PipelineMoveTo(int rowNumber) const {
    ++FRowStamp;
    FPipeline.MoveToRow(rowNumber);
  }

  void Run() {
    FList.Pages.clear();
    FList.Pages.reserve(static_cast<size_t>(FPageCount));
    FPageNumber = 0;
    FOpenGroups = 0;
    FUseLastRow = false;
    FRowKept = false;
    for (TReportDBCalc* calc : FCalcs)
      calc->Reset();
    StartPage();
    PrintBand(FReport.Title, false);
    if (FReport.Title.Visible && FReport.Title.NewPageAfter)
      NewPage();
    PipelineFirst();
    if (!FPipeline.Eof()) {
      StartGroups(0);
      for (;;) {
        for (TReportDBCalc* calc : FCalcs)
          calc->Accumulate(*this);
        PrintBand(FReport.Detail, true);
        KeepLastRow();
        PipelineNext();
        if (FPipeline.Eof())
          break;
        const size_t level = BreakLevel();
        if (level < GroupCount()) {
          EndGroups(level);
          StartGroups(level);
        }
      }
      EndGroups(0);
    }
    FUseLastRow = FRowKept && !FFields.empty();
    PrintBand(FReport.Summary, false);
    FUseLastRow = false;
    FinishPage();
  }

  // The outermost group whose break value differs between the kept row and the current one.
  size_t BreakLevel() const {
    for (size_t i = 0; i < GroupCount(); ++i)
      if (!FRowKept || !SameValue(FLastBreak[i], CurrentValue(FBreakPlaces[i], false)))
        return i;
    return GroupCount();
  }

  // Notes the current row as the last one printed. Only its break values are read now: the other
  // fields are wanted by footers and the summary alone, so LastRowValue reads them when first asked.
  void KeepLastRow() {
    for (size_t i = 0; i < GroupCount(); ++i)
      FLastBreak[i] = CurrentValue(FBreakPlaces[i], false);
    FLastRowNumber = FPipeline.RowNumber();
    ++FLastRowStamp;
    FRowKept = true;
  }

  // The value of FFields[place] in the kept row. The first field asked of a kept row takes the
  // pipeline back to that row for all of them, and then to where it stood (past the end included).
  const TReportValue& LastRowValue(size_t place) const {
    if (FLastRowRead[place] == FLastRowStamp)
      return FLastRow[place];
    const int here = FPipeline.RowNumber();
    const bool atEnd = FPipeline.Eof();
    PipelineMoveTo(FLastRowNumber);
    for (size_t i = 0; i < FReportFields; ++i) {
      FLastRow[i] = CurrentValue(i, true);
      FLastRowRead[i] = FLastRowStamp;
    }
    if (atEnd) {
      PipelineMoveTo(here - 1);
      ++FRowStamp;
      FPipeline.Next();
    } else {
      PipelineMoveTo(here);
    }
    return FLastRow[place];
  }

  void StartGroups(size_t level) {
    for (size_t i = level; i < GroupCount(); ++i) {
      TReportGroup& group = Group(i);
      for (TReportDBCalc* calc : FCalcs)
        if (calc->ResetGroup == &group)
          calc->Reset();
      if (group.KeepTogether) {
        const double needed = MeasureGroup(i);
        if (FY + needed > FBodyBottom && needed <= FBodyBottom - FColumnTop + 1e-9)
          NextColumnOrPage();
      }
      PrintBand(group.Header, true);
      FOpenGroups = i + 1;
    }
  }

  // Footers from the innermost group out to `level`, drawn with the last row of their group.
  void EndGroups(size_t level) {
    FUseLastRow = true;
    for (size_t i = GroupCount(); i > level; --i) {
      FOpenGroups = i;
      PrintBand(Group(i - 1).Footer, true);
    }
    FOpenGroups = level;
    FUseLastRow = false;
  }

  // The height of group `level` from its header through its footer, read ahead in the pipeline
  // without running handlers; the pipeline is back on the group's first row afterwards.
  double MeasureGroup(size_t level) {
    const int start = FPipeline.RowNumber();
    const auto keptBreak = FLastBreak;
    const int keptNumber = FLastRowNumber;
    const bool rowKept = FRowKept;
    double total = BandHeight(Group(level).Header);
    for (size_t i = level + 1; i < GroupCount(); ++i)
      total += BandHeight(Group(i).Header);
    for (;;) {
      total += BandHeight(FReport.Detail);
      KeepLastRow();
      PipelineNext();
      if (FPipeline.Eof())
        break;
      const size_t breakAt = BreakLevel();
      if (breakAt <= level)
        break;
      if (breakAt < GroupCount()) {
        FUseLastRow = true;
        for (size_t i = breakAt; i < GroupCount(); ++i)
          total += BandHeight(Group(i).Footer);
        FUseLastRow = false;
        for (size_t i = breakAt; i < GroupCount(); ++i)
          total += BandHeight(Group(i).Header);
      }
    }
    FUseLastRow = true;
    for (size_t i = level; i < GroupCount(); ++i)
      total += BandHeight(Group(i).Footer);
    FUseLastRow = false;
    FLastBreak = keptBreak;
    FLastRowNumber = keptNumber;
    ++FLastRowStamp;
    FRowKept = rowKept;
    PipelineMoveTo(start);
    return total;
  }

  double BandHeight(const TReportBand& band) const {
    if (!band.Visible)
      return 0;
    double height = band.Height;
    for (const auto& element : band.Elements())
      if (element->Visible)
        height = std::max(height, element->Bounds.Top + element->NeededHeight(*this));
    return height;
  }

  double ColumnLeft() const { return FReport.MarginLeft + FColumn * FColumnWidth; }

  // Runs the band's handler, then draws it where it fits; `inColumns` bands follow the columns.
  void PrintBand(TReportBand& band, bool inColumns) {
    if (band.BeforePrint)
      band.BeforePrint();
    if (!band.Visible)
      return;
    const double height = BandHeight(band);
    if (FY + height > FBodyBottom + 1e-9 && FY > FColumnTop + 1e-9) {
      if (inColumns)
        NextColumnOrPage();
      else
        NewPage();
    }
    if (FDrawing) {
      const double left = inColumns ? ColumnLeft() : FReport.MarginLeft;
      auto& items = FList.Pages.back().Items;
      for (const auto& element : band.Elements())
        if (element->Visible)
          element->Draw(*this, left, FY, items);
    } else {
      for (const auto& element : band.Elements())
        FCountedItems += element->Visible ? 1 : 0;
    }
    FY += height;
  }

  void NextColumnOrPage() {
    if (FColumn + 1 < FColumns) {
      ++FColumn;
      FY = FColumnTop;
      return;
    }
    NewPage();
  }

  void NewPage() {
    FinishPage();
    StartPage();
    // A group that goes on shows its header again only when asked to.
    for (size_t i = 0; i < FOpenGroups; ++i)
      if (Group(i).ReprintOnSubsequentPage)
        PrintBand(Group(i).Header, true);
  }

  void StartPage() {
    // The memory for the items of the pages counted so far is made ready while the count goes on.
    const size_t counted = FCountedItems * kBytesPerItem;
    if (!FDrawing && counted >= kPopulatedPages) {
      if (!FPopulator)
        FPopulator.emplace(kPopulators);
      if (FPopulator->Threads() > 0)
        FMemory->Prepare(counted, *FPopulator);
    }
    TDisplayPage page{FReport.PageWidth, FReport.PageHeight, FDrawing ? TDrawItems(FMemory) : TDrawItems()};
    // Pages of a report are much alike: room for as many items as the fullest page so far held saves
    // growing the list (a page a little fuller than the last would copy all it holds).
    if (FDrawing && !FList.Pages.empty())
      FMostItems = std::max(FMostItems, FList.Pages.back().Items.size());
    page.Items.reserve(FMostItems);
    FList.Pages.push_back(std::move(page));
    ++FPageNumber;
    FColumn = 0;
    FY = FReport.MarginTop;
    FBodyBottom = FReport.PageHeight - FReport.MarginBottom;
    FColumnTop = FY;
    // The page header is never moved to another page, whatever its height.
    const double savedBottom = FBodyBottom;
    FBodyBottom = 1e9;
    PrintBand(FReport.Header, false);
    FBodyBottom = savedBottom;
    if (FReport.Footer.Visible)
      FBodyBottom -= FReport.Footer.Height;
    FColumnTop = FY;
  }

  void FinishPage() {
    const bool keptUse = FUseLastRow;
    FY = FReport.PageHeight - FReport.MarginBottom - FReport.Footer.Height;
    const double savedBottom = FBodyBottom;
    FBodyBottom = 1e9;
    PrintBand(FReport.Footer, false);
    FBodyBottom = savedBottom;
    FUseLastRow = keptUse;
  }

  TReport& FReport;
  TReportPipeline& FPipeline;
  std::string FPrintDate;
  // The fields the report's elements and groups read (the first FReportFields of FFields), then any
  // other name asked for.
  mutable std::vector<std::string> FFields;
  mutable std::unordered_map<std::string, size_t> FFieldPlace; // a name's place in FFields and FLastRow
  size_t FReportFields = 0;
  struct TNamePlace {
    const std::string* Name;
    std::string Text;
    size_t Place;
  };
  mutable std::vector<TNamePlace> FNamePlaces;
  struct TCurrentValue {
    TReportValue Value;
    unsigned Stamp = 0; // FRowStamp when Value was read
    bool WithText = false;
    int Number = -1; // the pipeline's number of the field
  };
  mutable std::vector<TCurrentValue> FCurrent; // by place
  mutable unsigned FRowStamp = 1;
  std::vector<size_t> FBreakPlaces;     // the place of each group's break field
  std::shared_ptr<TPageMemory> FMemory; // the pages' memory in the drawing pass
  // Maps the pages of FMemory ahead during the passes of a long report; goes before the memory.
  std::optional<qorvan::TPagePopulator> FPopulator;
  size_t FCountedItems = 0; // the items the first pass would have drawn so far
  std::vector<TReportDBCalc*> FCalcs;
  // The row last printed: its number, its groups' break values and the values of FFields
  // read from it so far (those whose FLastRowRead is FLastRowStamp).
  int FLastRowNumber = 0;
  std::vector<TReportValue> FLastBreak;
  mutable std::vector<TReportValue> FLastRow;
  mutable std::vector<unsigned> FLastRowRead;
  unsigned FLastRowStamp = 1;
  bool FRowKept = false; // a row was printed
  bool FUseLastRow = false;
  bool FDrawing = true;
  TDisplayList FList;
  int FPageNumber = 0;
  int FPageCount = 0;
  int FColumns = 1;
  int FColumn = 0;
  double FColumnWidth = 0;
  double FY = 0;
  double FColumnTop = 0;
  double FBodyBottom = 0;
  size_t FOpenGroups = 0;
  size_t FMostItems = 0; // the most items a page drew so far
};

} // namespace

TDisplayList GenerateReport(TReport& report) {
  if (report.Pipeline == nullptr)
    throw std::invalid_argument("a report needs a pipeline of rows");
  TReportGenerator generator(report);
  return generator.Generate();
}

} // namespace platform
