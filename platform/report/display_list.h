#pragma once

// What a generated report is: its pages, each a list of things to draw at positions in millimetres from
// the page's top left corner. The layout writes it once (in its second pass); the PDF writer, the
// printer, the page images and the preview all draw the same list, so every output shows the same
// pages.

#include "platform/report/report_fonts.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TPageMemory;

enum class TTextAlignment : uint8_t { Left, Center, Right };

// A rectangle in millimetres.
struct TReportRect {
  double Left = 0, Top = 0, Width = 0, Height = 0;
  double Right() const { return Left + Width; }
  double Bottom() const { return Top + Height; }
};

enum class TDrawKind : uint8_t {
  Text,     // Text in Font, aligned inside Box, wrapped at its width when WordWrap
  Line,     // from (Box.Left, Box.Top) to (Box.Right(), Box.Bottom()), PenWidth wide
  Rect,     // Box outlined with PenWidth
  Fill,     // Box filled black (the bars of a bar code)
  CheckBox, // a box, crossed when Checked
};

// Everything a draw item holds, as the element that draws it gives it to TDrawItems::Add.
struct TDrawItemValues {
  using TKind = TDrawKind;
  TKind Kind = TKind::Text;
  TTextAlignment Alignment = TTextAlignment::Left;
  bool WordWrap = false;
  bool Checked = false;
  TReportFontId Font = 0; // ReportFontOf(Font) is the font
  TReportRect Box;
  double PenWidth = 0.2; // millimetres
  std::string_view Text; // UTF-8; Add copies it
};

// What a draw item holds but its text. The items one element draws at one place of many pages share
// one of these: kept once in the report's memory, it makes the millions of items of a long report
// small. Compared byte for byte, so it has no padding.
struct TDrawShape {
  TDrawKind Kind;
  TTextAlignment Alignment;
  bool WordWrap;
  bool Checked;
  TReportFontId Font;
  double Left, Top, Width, Height, PenWidth;
};
static_assert(sizeof(TDrawShape) == 4 * sizeof(uint8_t) + sizeof(TReportFontId) + 5 * sizeof(double));

// A thing to draw. Its values are exactly those it was added with.
class TDrawItem {
public:
  using TKind = TDrawKind;
  TKind Kind() const { return FShape->Kind; }
  TTextAlignment Alignment() const { return FShape->Alignment; }
  bool WordWrap() const { return FShape->WordWrap; }
  bool Checked() const { return FShape->Checked; }
  TReportFontId Font() const { return FShape->Font; }
  TReportRect Box() const { return {FShape->Left, FShape->Top, FShape->Width, FShape->Height}; }
  double PenWidth() const { return FShape->PenWidth; }
  // Valid as long as the item and the lists that hold it are.
  std::string_view Text() const {
    if ((FText[0] & 1) != 0)
      return {FText + 1, static_cast<size_t>(static_cast<uint8_t>(FText[0]) >> 1)};
    const char* kept = nullptr;
    std::memcpy(&kept, FText, sizeof kept);
    if (kept == nullptr)
      return {};
    uint32_t length = 0;
    std::memcpy(&length, kept, sizeof length);
    return {kept + sizeof length, length};
  }
  TDrawItemValues Values() const {
    return {Kind(), Alignment(), WordWrap(), Checked(), Font(), Box(), PenWidth(), Text()};
  }

private:
  friend class TDrawItems;
  const TDrawShape* FShape = nullptr; // in the memory of the items' list
  // A text of up to kInlineText bytes is held here: its length times two plus one, then its bytes.
  // A longer one is the address of its length (4 bytes, unaligned) and bytes in the memory of the
  // items' list: an even address, low byte first. An empty text is a null address.
  static constexpr size_t kInlineText = 7;
  char FText[8] = {};
};
static_assert(std::endian::native == std::endian::little, "TDrawItem keeps an address low byte first");

// A page's items in drawing order. Their shapes and texts are kept in a page memory (page_memory.h):
// the report's, shared by all its pages, or one the list makes at its first item. A copy shares that
// memory. Adding is not thread-safe, not even to two copies at once; reading is.
class TDrawItems {
public:
  TDrawItems() = default;
  // Items, shapes and texts taken from `memory`.
  explicit TDrawItems(std::shared_ptr<TPageMemory> memory);
  TDrawItems(const TDrawItems& other);
  TDrawItems(TDrawItems&& other) noexcept = default;
  TDrawItems& operator=(TDrawItems other) noexcept;
  ~TDrawItems() = default;

  void Add(const TDrawItemValues& values);
  // Adds the values of an item of this or another list.
  void push_back(const TDrawItem& item) { Add(item.Values()); }

  void reserve(size_t count) { FItems.reserve(count); }
  size_t size() const { return FItems.size(); }
  bool empty() const { return FItems.empty(); }
  const TDrawItem& operator[](size_t index) const { return FItems[index]; }
  const TDrawItem& front() const { return FItems.front(); }
  const TDrawItem& back() const { return FItems.back(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  // Declared first so that it goes after the items taken from it.
  std::shared_ptr<TPageMemory> FMemory;
  std::pmr::vector<TDrawItem> FItems;
};

struct TDisplayPage {
  double Width = 210, Height = 297; // millimetres
  TDrawItems Items;
};

struct TDisplayList {
  std::string DocumentName;
  std::vector<TDisplayPage> Pages;
};

// The document's name, every page's size and every item's values, one line per item and each value in
// full (17 digits for a position): two lists draw the same pages exactly when their texts are equal,
// which is how two runs or two builds are compared byte for byte.
std::string DisplayListText(const TDisplayList& list);

} // namespace platform
