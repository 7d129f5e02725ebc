/*
 * Turns the values of a report row into text and the elements of a band into draw items in page
 * millimetres. The engine first asks NeededHeight of the elements to size a band, then calls Draw
 * in its second pass only, with the band's corner. Label-based elements end in DrawText, which
 * places the text and resolves the font number, while lines, shapes, check boxes and bar codes add
 * their items directly. Field values come by reference from the report state and last only until
 * the next field read, so each is used up at once. Font numbers and formatted numbers are kept in
 * mutable members between calls, which makes even const drawing unfit for several threads.
 */
#include "platform/report/report_definition.h"

#include "engine/runtime/date_time.h"
#include "platform/data/number_format.h"
#include "platform/report/barcode_128.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

namespace platform {

namespace {

// The floor drops any time of day, so 45000.75 gives the same text as 45000.
std::string DateText(double dayNumber) {
  int32_t year = 0, month = 0, day = 0;
  qorvan::DecodeDate(std::floor(dayNumber), year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
  return text;
}

} // namespace

std::string FormatReportValue(const TReportValue& value, const std::string& displayFormat,
                              bool blankWhenZero) {
  switch (value.Kind) {
  case TReportValue::TKind::Null:
    return std::string();
  case TReportValue::TKind::Number:
    // The zero test comes before the format, so a blanked zero stays empty whatever DisplayFormat
    // says; -0.0 compares equal to 0 and is blanked too.
    if (blankWhenZero && value.Number == 0)
      return std::string();
    if (!displayFormat.empty())
      return FormatFloat(displayFormat, value.Number);
    return value.Text.empty() ? FormatFloat(",0.##########", value.Number) : value.Text;
  case TReportValue::TKind::Date:
    return DateText(value.Number);
  case TReportValue::TKind::Boolean:
    return value.Boolean ? "True" : "False";
  case TReportValue::TKind::Text:
    return value.Text;
  }
  return std::string();
}

// ---- Labels and texts ----

double TReportLabel::TextNeededHeight(const std::string& text, const TReportState& state) const {
  if (!Stretch)
    return Bounds.Height;
  // Stretching only grows: a 5 mm box whose text needs 12 mm becomes 12 mm, and one needing 3 mm
  // stays at 5.
  return std::max(Bounds.Height, state.TextHeight(text, Font, Bounds.Width));
}

void TReportLabel::DrawText(std::string_view text, const TReportState& state, double x, double y,
                            TDrawItems& items) const {
  TDrawItemValues item;
  item.Kind = TDrawKind::Text;
  item.Box = {x + Bounds.Left, y + Bounds.Top, Bounds.Width,
              Stretch ? TextNeededHeight(std::string(text), state) : Bounds.Height};
  item.Text = text;
  item.Font = FontId();
  item.Alignment = Alignment;
  // A stretched height was measured with the text wrapped at the box's width, so the text must be
  // drawn wrapped as well.
  item.WordWrap = WordWrap || Stretch;
  items.Add(item);
}

TReportFontId TReportLabel::FontId() const {
  // A label starts with the default font, whose number is 0.
  if (!(FNumberedFont == Font)) {
    FNumberedFontId = ReportFontId(Font);
    FNumberedFont = Font;
  }
  return FNumberedFontId;
}

double TReportLabel::NeededHeight(const TReportState& state) const {
  return TextNeededHeight(Caption, state);
}

void TReportLabel::Draw(const TReportState& state, double x, double y, TDrawItems& items) const {
  DrawText(Caption, state, x, y, items);
}

double TReportDBText::NeededHeight(const TReportState& state) const {
  // A text that does not stretch keeps its height whatever it holds: no need to format the value.
  if (!Stretch)
    return Bounds.Height;
  // The display text is requested only when there is no DisplayFormat, since a format makes its
  // own text from the number.
  return TextNeededHeight(
      FormatReportValue(state.FieldValueRef(DataField, DisplayFormat.empty()), DisplayFormat, BlankWhenZero),
      state);
}

void TReportDBText::Draw(const TReportState& state, double x, double y, TDrawItems& items) const {
  DrawText(Shown(state.FieldValueRef(DataField, DisplayFormat.empty())), state, x, y, items);
}

// The texts of the numbers an element formatted last, by their bits: the rows of a report repeat few
// quantities and prices. Formatting depends on nothing but the format and the number.
struct TReportDBText::TNumberTexts {
  static constexpr int kSlotBits = 6;
  struct TSlot {
    bool Used = false;
    uint64_t Bits = 0;
    std::string Text;
  };
  std::string Format; // of every text kept
  std::array<TSlot, size_t{1} << kSlotBits> Slots;
};

// Defined here, where TNumberTexts is complete: the unique_ptr member cannot destroy a type the
// header only declares.
TReportDBText::TReportDBText() = default;
TReportDBText::~TReportDBText() = default;

// The view points into `value`, a slot of FNumberTexts or FShown, so it must be used before the
// next call on this element or the next field read.
std::string_view TReportDBText::Shown(const TReportValue& value) const {
  const bool blank = BlankWhenZero && value.Kind == TReportValue::TKind::Number && value.Number == 0;
  if (value.Kind == TReportValue::TKind::Text ||
      (value.Kind == TReportValue::TKind::Number && DisplayFormat.empty() && !blank && !value.Text.empty()))
    return value.Text;
  if (value.Kind == TReportValue::TKind::Number && !DisplayFormat.empty() && !blank) {
    if (FNumberTexts == nullptr)
      FNumberTexts = std::make_unique<TNumberTexts>();
    TNumberTexts& texts = *FNumberTexts;
    if (texts.Format != DisplayFormat) {
      // Slots are matched by number alone, so texts made with the former format have to go.
      texts.Slots = {};
      texts.Format = DisplayFormat;
    }
    const auto bits = std::bit_cast<uint64_t>(value.Number);
    // The top 6 bits of the product pick one of 64 slots: 1.0 lands in slot 31 and 2.0 in slot 16.
    // Small whole numbers have all-zero low bits, so those could not tell them apart. Two numbers
    // sharing a slot simply replace each other.
    TNumberTexts::TSlot& slot = texts.Slots[(bits * 0x9E3779B97F4A7C15ull) >> (64 - TNumberTexts::kSlotBits)];
    if (!slot.Used || slot.Bits != bits) {
      // If formatting throws, the slot stays marked empty and the number is formatted afresh next
      // time.
      slot.Used = false;
      slot.Text = FormatFloat(DisplayFormat, value.Number);
      slot.Bits = bits;
      slot.Used = true;
    }
    return slot.Text;
  }
  // Left for here are nulls, blanked zeros, dates, Booleans and numbers with neither format nor
  // display text.
  FShown = FormatReportValue(value, DisplayFormat, BlankWhenZero);
  return FShown;
}

// Count takes each row without reading DataField, nulls included; Sum skips values that are not
// numbers. The engine calls this before printing the detail band, so a total placed there already
// includes its own row.
void TReportDBCalc::Accumulate(const TReportState& state) {
  if (Calc == TCalc::Count) {
    FValue += 1;
    return;
  }
  const TReportValue& value = state.FieldValueRef(DataField, false);
  if (value.Kind == TReportValue::TKind::Number)
    FValue += value.Number;
}

void TReportDBCalc::Draw(const TReportState& state, double x, double y, TDrawItems& items) const {
  DrawText(FormatReportValue(TReportValue::OfNumber(FValue), DisplayFormat, BlankWhenZero), state, x, y,
           items);
}

void TReportSystemVariable::Draw(const TReportState& state, double x, double y, TDrawItems& items) const {
  std::string text;
  switch (Variable) {
  case TVariable::PrintDate:
    text = state.PrintDate();
    break;
  case TVariable::PageNumber:
    text = std::to_string(state.PageNumber());
    break;
  case TVariable::PageNoDesc:
    // Drawing happens only in the second pass, when PageCount is already known.
    text = "Página " + std::to_string(state.PageNumber()) + " de " + std::to_string(state.PageCount());
    break;
  case TVariable::PageCount:
    text = std::to_string(state.PageCount());
    break;
  }
  DrawText(text, state, x, y, items);
}

// ---- Drawings ----

void TReportLine::Draw(const TReportState&, double x, double y, TDrawItems& items) const {
  TDrawItemValues item;
  item.Kind = TDrawKind::Line;
  item.PenWidth = PenWidth;
  // The direction is carried by the box itself: a vertical line has zero width, a horizontal one
  // zero height.
  item.Box = Vertical ? TReportRect{x + Bounds.Left, y + Bounds.Top, 0, Bounds.Height}
                      : TReportRect{x + Bounds.Left, y + Bounds.Top, Bounds.Width, 0};
  items.Add(item);
}

void TReportShape::Draw(const TReportState&, double x, double y, TDrawItems& items) const {
  TDrawItemValues item;
  item.Kind = TDrawKind::Rect;
  item.PenWidth = PenWidth;
  item.Box = {x + Bounds.Left, y + Bounds.Top, Bounds.Width, Bounds.Height};
  items.Add(item);
}

void TReportDBCheckBox::Draw(const TReportState& state, double x, double y, TDrawItems& items) const {
  const TReportValue& value = state.FieldValueRef(DataField, false);
  TDrawItemValues item;
  item.Kind = TDrawKind::CheckBox;
  item.Box = {x + Bounds.Left, y + Bounds.Top, Bounds.Width, Bounds.Height};
  // A null or non-Boolean field gives an unticked box, not a missing one.
  item.Checked = value.Kind == TReportValue::TKind::Boolean && value.Boolean;
  items.Add(item);
}

void TReportBarCode::Draw(const TReportState& state, double x, double y, TDrawItems& items) const {
  const std::string text =
      DataField.empty() ? Data : FormatReportValue(state.FieldValueRef(DataField, true), "", false);
  const TBarcodeSymbol symbol = Code128Symbol(text);
  // Bar positions are fractions of this width: 90 modules at 0.3 mm make a 27 mm symbol, whatever
  // the bounds' width.
  const double width = ModuleWidth > 0 ? symbol.Modules * ModuleWidth : Bounds.Width;
  for (const TBarcodeBar& bar : symbol.Bars) {
    TDrawItemValues item;
    item.Kind = TDrawKind::Fill;
    item.Box = {x + Bounds.Left + bar.Left * width, y + Bounds.Top, bar.Width * width, Bounds.Height};
    items.Add(item);
  }
}

// ---- Bands, groups, report ----

TReportElement* TReportBand::Find(const std::string& name) const {
  // With duplicate names the element added first wins; null when none matches.
  for (const auto& element : FElements)
    if (element->Name == name)
      return element.get();
  return nullptr;
}

// Call order sets the nesting, outermost first. The returned reference survives later additions
// because the vector holds pointers, so a TReportDBCalc may keep the group's address as its
// ResetGroup.
TReportGroup& TReport::AddGroup(const std::string& breakField) {
  auto group = std::make_unique<TReportGroup>();
  group->BreakField = breakField;
  FGroups.push_back(std::move(group));
  return *FGroups.back();
}

} // namespace platform
