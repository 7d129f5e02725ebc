/*
 * Stores draw items compactly and writes a whole list out as text for comparison. Add splits the
 * values: all but the text becomes a shape in the page memory, and the text goes into the item
 * itself or into that same memory. Items therefore hold addresses that are good only while the
 * list's shared memory lives.
 */
#include "platform/report/display_list.h"

#include "platform/report/page_memory.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {

TDrawItems::TDrawItems(std::shared_ptr<TPageMemory> memory)
    : FMemory(std::move(memory)), FItems(FMemory.get()) {
}

// The copy's items are in the heap; their shapes and texts stay where they are.
TDrawItems::TDrawItems(const TDrawItems& other)
    : FMemory(other.FMemory), FItems(other.FItems.begin(), other.FItems.end()) {
}

TDrawItems& TDrawItems::operator=(TDrawItems other) noexcept {
  // The items' vector keeps the memory it was made with: it is made again with the other's, before
  // the memory it held may go.
  std::destroy_at(&FItems);
  std::construct_at(&FItems, std::move(other.FItems));
  FMemory = std::move(other.FMemory);
  return *this;
}

void TDrawItems::Add(const TDrawItemValues& values) {
  // Only shapes and texts go to a memory made here; the items' vector stays in the heap.
  if (FMemory == nullptr)
    FMemory = NewPageMemory();
  TDrawItem item;
  item.FShape =
      FMemory->Shape({values.Kind, values.Alignment, values.WordWrap, values.Checked, values.Font,
                      values.Box.Left, values.Box.Top, values.Box.Width, values.Box.Height, values.PenWidth});
  const std::string_view text = values.Text;
  if (!text.empty() && text.size() <= TDrawItem::kInlineText) {
    // The odd first byte marks an inline text: 3 bytes give 7, 7 bytes give 15. Addresses from
    // FMemory->Text are even, so they cannot be mistaken for one.
    item.FText[0] = static_cast<char>(text.size() * 2 + 1);
    std::memcpy(item.FText + 1, text.data(), text.size());
  } else {
    const char* kept = FMemory->Text(text);
    std::memcpy(item.FText, &kept, sizeof kept);
  }
  FItems.push_back(item);
}

std::string DisplayListText(const TDisplayList& list) {
  std::string text = list.DocumentName + "\n";
  char line[512];
  for (size_t number = 0; number < list.Pages.size(); ++number) {
    const TDisplayPage& page = list.Pages[number];
    std::snprintf(line, sizeof line, "page %zu %.17g %.17g %zu\n", number + 1, page.Width, page.Height,
                  page.Items.size());
    text += line;
    for (const TDrawItem& item : page.Items) {
      const TReportFont& font = ReportFontOf(item.Font());
      const TReportRect box = item.Box();
      const std::string_view itemText = item.Text();
      // The length before the text tells where it ends even if it contains line breaks; the text
      // itself is appended outside the fixed buffer.
      std::snprintf(line, sizeof line, "%d %d %d %d %.200s/%.17g/%d%d%d %.17g %.17g %.17g %.17g %.17g %zu:",
                    static_cast<int>(item.Kind()), static_cast<int>(item.Alignment()), item.WordWrap(),
                    item.Checked(), font.Name.c_str(), font.Size, font.Bold, font.Italic, font.Underline,
                    box.Left, box.Top, box.Width, box.Height, item.PenWidth(), itemText.size());
      text += line;
      text += itemText;
      text += '\n';
    }
  }
  return text;
}

} // namespace platform
