#pragma once

// A band report as the windows describe it, in millimetres: the page (A4 by default), the page header
// and footer bands, a title band, groups breaking on a field with their header and footer bands, a
// detail band printed once per row (in several columns, filled down first, when the report has
// columns) and a summary band. Bands hold elements: labels, data texts, sums and counts, system
// variables, lines, rectangles, check boxes and Code 128 bar codes, each placed from its band's top
// left corner.
//
// Ownership: the report owns its bands, groups and elements; its pipeline is the caller's and must
// outlive the generation. Handlers (BeforePrint) run on the caller's thread during generation, in both
// passes. Not thread-safe.

#include "platform/report/display_list.h"
#include "platform/report/report_pipeline.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TReportGroup;

// What an element may ask of the generation while it is drawn.
class TReportState {
public:
  virtual ~TReportState() = default;
  virtual TReportValue FieldValue(const std::string& fieldName) const = 0;
  // The same, valid until the next field is read or the report moves to another row; without
  // `displayText` a number may come without its display text, for an element that formats it itself.
  // The default keeps a copy of FieldValue.
  virtual const TReportValue& FieldValueRef(const std::string& fieldName, bool displayText) const {
    (void)displayText;
    FValue = FieldValue(fieldName);
    return FValue;
  }
  virtual int PageNumber() const = 0;
  // 0 during the first pass, when it is not yet known.
  virtual int PageCount() const = 0;
  virtual const std::string& PrintDate() const = 0; // dd/mm/yyyy
  // The height `text` takes in `font` when wrapped at `width` millimetres.
  virtual double TextHeight(const std::string& text, const TReportFont& font, double width) const = 0;

private:
  mutable TReportValue FValue;
};

class TReportElement {
public:
  virtual ~TReportElement() = default;
  std::string Name;
  TReportRect Bounds; // within the band
  bool Visible = true;
  // The height the element takes for the current row (stretching texts grow with their lines).
  virtual double NeededHeight(const TReportState&) const { return Bounds.Height; }
  // Appends what it draws with its band's top left corner at (x, y). Drawing changes nothing else: the
  // first pass, which only counts the pages, does not draw.
  virtual void Draw(const TReportState& state, double x, double y, TDrawItems& items) const = 0;
};

// A fixed text.
class TReportLabel : public TReportElement {
public:
  std::string Caption;
  TReportFont Font;
  TTextAlignment Alignment = TTextAlignment::Left;
  bool WordWrap = false;
  bool Stretch = false;
  double NeededHeight(const TReportState& state) const override;
  void Draw(const TReportState& state, double x, double y, TDrawItems& items) const override;

protected:
  void DrawText(std::string_view text, const TReportState& state, double x, double y,
                TDrawItems& items) const;
  double TextNeededHeight(const std::string& text, const TReportState& state) const;

private:
  // Font's number, looked up again only when Font has changed since.
  TReportFontId FontId() const;
  mutable TReportFont FNumberedFont;
  mutable TReportFontId FNumberedFontId = 0;
};

// Text shown for a value: numbers through DisplayFormat (",0.00") when given, dates as dd/mm/yyyy,
// Booleans as "True"/"False"; empty for null, and for zero when BlankWhenZero.
std::string FormatReportValue(const TReportValue& value, const std::string& displayFormat,
                              bool blankWhenZero);

// A field of the current row.
class TReportDBText : public TReportLabel {
public:
  std::string DataField;
  std::string DisplayFormat;
  bool BlankWhenZero = false;
  double NeededHeight(const TReportState& state) const override;
  void Draw(const TReportState& state, double x, double y, TDrawItems& items) const override;

  TReportDBText();
  ~TReportDBText() override;

private:
  // FormatReportValue's text for `value`, valid while `value` and this element are unchanged: a text
  // value's own, a number's kept from the last time the same number was formatted.
  std::string_view Shown(const TReportValue& value) const;
  struct TNumberTexts;
  mutable std::unique_ptr<TNumberTexts> FNumberTexts; // made at the first number with a display format
  mutable std::string FShown;
};

// A sum or count over the rows printed since its group began (the whole report without a group). It
// counts each row as the row's detail band is printed.
class TReportDBCalc : public TReportLabel {
public:
  enum class TCalc { Sum, Count };
  std::string DataField;
  TCalc Calc = TCalc::Sum;
  TReportGroup* ResetGroup = nullptr;
  std::string DisplayFormat;
  bool BlankWhenZero = false;
  void Draw(const TReportState& state, double x, double y, TDrawItems& items) const override;
  void Reset() { FValue = 0; }
  void Accumulate(const TReportState& state);
  double Value() const { return FValue; }

private:
  double FValue = 0;
};

// The printing date, the page number, "Página N de M" or the page count.
class TReportSystemVariable : public TReportLabel {
public:
  enum class TVariable { PrintDate, PageNumber, PageNoDesc, PageCount };
  TVariable Variable = TVariable::PrintDate;
  void Draw(const TReportState& state, double x, double y, TDrawItems& items) const override;
};

// A horizontal line along the top of its bounds, or a vertical one along their left side.
class TReportLine : public TReportElement {
public:
  bool Vertical = false;
  double PenWidth = 0.2;
  void Draw(const TReportState& state, double x, double y, TDrawItems& items) const override;
};

class TReportShape : public TReportElement {
public:
  double PenWidth = 0.2;
  void Draw(const TReportState& state, double x, double y, TDrawItems& items) const override;
};

// A box ticked when the field's Boolean value is true.
class TReportDBCheckBox : public TReportElement {
public:
  std::string DataField;
  void Draw(const TReportState& state, double x, double y, TDrawItems& items) const override;
};

// A Code 128 symbol of the field's text (or of Data when no field is named), without human-readable
// text, as tall as the bounds. With a ModuleWidth (the narrowest bar, in millimetres) the symbol is
// drawn at that scale from the left edge of the bounds, never stretched, whatever the box's width
// (a symbol wider than its box runs past it, as a scanner needs every bar); without one, the bars are
// stretched over the bounds' width. An empty text draws nothing.
class TReportBarCode : public TReportElement {
public:
  std::string DataField;
  std::string Data;
  double ModuleWidth = 0;
  void Draw(const TReportState& state, double x, double y, TDrawItems& items) const override;
};

class TReportBand {
public:
  double Height = 0;
  bool Visible = true;
  // The title band only: the report goes on on a new page after it, when it is printed.
  bool NewPageAfter = false;
  // Runs before the band is laid out for a row (or a page, for page bands); may change captions and
  // visibility.
  std::function<void()> BeforePrint;

  template <typename TElement> TElement& Add() {
    auto element = std::make_unique<TElement>();
    TElement& added = *element;
    FElements.push_back(std::move(element));
    return added;
  }
  const std::vector<std::unique_ptr<TReportElement>>& Elements() const { return FElements; }
  TReportElement* Find(const std::string& name) const;

private:
  std::vector<std::unique_ptr<TReportElement>> FElements;
};

// Rows with one value of BreakField form a group: its header band prints before the first of them,
// its footer band after the last. Keep-together starts the group on a new page when it does not fit
// on what is left of the page but would fit on an empty one. A group continued on the next page
// reprints its header there only when ReprintOnSubsequentPage.
class TReportGroup {
public:
  std::string BreakField;
  TReportBand Header;
  TReportBand Footer;
  bool KeepTogether = false;
  bool ReprintOnSubsequentPage = false;
};

class TReport {
public:
  std::string DocumentName;
  double PageWidth = 210, PageHeight = 297;
  double MarginTop = 12, MarginLeft = 12, MarginRight = 12, MarginBottom = 15;
  // Detail bands in several columns, filled down first. ColumnWidth 0: the width between the margins
  // divided among them.
  int Columns = 1;
  double ColumnWidth = 0;
  // The printing date text; empty: today's date at generation.
  std::string PrintDate;

  TReportBand Title;
  TReportBand Header; // on every page, at its top
  TReportBand Detail;
  TReportBand Footer; // on every page, at its bottom
  TReportBand Summary;
  TReportPipeline* Pipeline = nullptr;

  // Outermost first.
  TReportGroup& AddGroup(const std::string& breakField);
  const std::vector<std::unique_ptr<TReportGroup>>& Groups() const { return FGroups; }

private:
  std::vector<std::unique_ptr<TReportGroup>> FGroups;
};

} // namespace platform
