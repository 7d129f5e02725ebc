#include "platform/report/display_list.h"

#include "platform/report/page_memory.h"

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
  if (FMemory == nullptr)
    FMemory = NewPageMemory();
  TDrawItem item;
  item.FShape =
      FMemory->Shape({values.Kind, values.Alignment, values.WordWrap, values.Checked, values.Font,
                      values.Box.Left, values.Box.Top, values.Box.Width, values.Box.Height, values.PenWidth});
  const std::string_view text = values.Text;
  if (!text.empty() && text.size() <= TDrawItem::kInlineText) {
    item.FText[0] = static_cast<char>(text.size() * 2 + 1);
    std::memcpy(item.FText + 1, text.data(), text.size());
  } else {
    const char* kept = FMemory->Text(text);
    std::memcpy(item.FText, &kept, sizeof kept);
  }
  FItems.push_back(item);
}

} // namespace platform
