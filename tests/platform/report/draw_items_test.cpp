#include "engine/runtime/page_populator.h"
#include "platform/report/display_list.h"
#include "platform/report/page_memory.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace draw_items_test {

// Items of every kind with texts on both sides of the length kept inside an item, positions that no
// short encoding holds (thirds, a signed zero, huge and tiny values), and more distinct shapes than the
// memory keeps for reuse, each shape drawn again later with other texts and tops.
std::vector<TDrawItemValues> Sample(std::vector<std::string>& texts) {
  const std::string long300(300, 'x');
  texts = {"", "a", "1234567", "12345678", "Página 1 de 3", std::string("a\0b", 3), long300, "-", "UN"};
  const TReportFontId fonts[] = {0, ReportFontId({"Courier New", 9}), ReportFontId({"Arial", 7, true})};
  const double odd[] = {1.0 / 3, -0.0, 0.0, 1e300, 5e-324, 12 + 41 * (9.0 * 0.6 * 25.4 / 72.0)};
  std::vector<TDrawItemValues> values;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 700; ++i) {
      TDrawItemValues item;
      item.Kind = static_cast<TDrawKind>(i % 5);
      item.Alignment = static_cast<TTextAlignment>(i % 3);
      item.WordWrap = i % 2 == 0;
      item.Checked = i % 7 == 0;
      item.Font = fonts[i % 3];
      item.Box = {odd[i % 6] + i, odd[(i + round) % 6] * (round + 1), odd[(i + 3) % 6], 0.1 * i};
      item.PenWidth = i % 4 == 0 ? 0.2 : odd[i % 6];
      item.Text = texts[(i + round) % texts.size()];
      values.push_back(item);
    }
  // Shapes that differ from one another in a single value only.
  for (int i = 0; i < 3000; ++i) {
    TDrawItemValues item;
    item.Box = {1, 2, 3, 4};
    const double step = 1 + i / 6 * 1e-9;
    switch (i % 6) {
    case 0:
      item.Font = static_cast<TReportFontId>(i);
      break;
    case 1:
      item.Box.Left = step;
      break;
    case 2:
      item.Box.Top = step;
      break;
    case 3:
      item.Box.Width = step;
      break;
    case 4:
      item.Box.Height = step;
      break;
    case 5:
      item.PenWidth = step;
      break;
    }
    values.push_back(item);
  }
  return values;
}

void ExpectSame(const TDrawItems& items, const std::vector<TDrawItemValues>& values) {
  ASSERT_EQ(items.size(), values.size());
  const auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
  for (size_t i = 0; i < values.size(); ++i) {
    const TDrawItemValues got = items[i].Values();
    const TDrawItemValues& want = values[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(got.Kind, want.Kind);
    EXPECT_EQ(got.Alignment, want.Alignment);
    EXPECT_EQ(got.WordWrap, want.WordWrap);
    EXPECT_EQ(got.Checked, want.Checked);
    EXPECT_EQ(got.Font, want.Font);
    const double gotPlaces[] = {got.Box.Left, got.Box.Top, got.Box.Width, got.Box.Height, got.PenWidth};
    const double wantPlaces[] = {want.Box.Left, want.Box.Top, want.Box.Width, want.Box.Height, want.PenWidth};
    for (size_t k = 0; k < std::size(wantPlaces); ++k)
      EXPECT_EQ(bits(gotPlaces[k]), bits(wantPlaces[k])) << "left, top, width, height, pen: " << k;
    EXPECT_EQ(got.Text, want.Text);
  }
}

TEST(DrawItems, EachItemGivesBackExactlyWhatItWasAddedWith) {
  std::vector<std::string> texts;
  const std::vector<TDrawItemValues> values = Sample(texts);
  TDrawItems items;
  for (const TDrawItemValues& value : values)
    items.Add(value);
  ExpectSame(items, values);
}

// Copies, assignments and items added from another list keep their values after the list they came
// from and its memory are gone, and the texts given to Add may go as soon as it returns.
TEST(DrawItems, CopiesAndMovedItemsOutliveTheirFirstList) {
  std::vector<TDrawItemValues> values;
  TDrawItems copy, assigned, readded;
  {
    std::vector<std::string> texts;
    values = Sample(texts);
    auto first = std::make_unique<TDrawItems>(NewPageMemory());
    for (const TDrawItemValues& value : values)
      first->Add(value);
    copy = TDrawItems(*first);
    assigned = std::move(*first);
    for (const TDrawItem& item : assigned)
      readded.push_back(item);
    assigned = copy;
    first.reset();
    texts.assign(texts.size(), std::string(400, '?'));
  }
  std::vector<std::string> texts;
  values = Sample(texts);
  ExpectSame(copy, values);
  ExpectSame(assigned, values);
  ExpectSame(readded, values);
}

// Pages drawn into a memory prepared ahead: the items fill its prepared blocks and blocks made past
// them, with a text larger than a block on one page; what was prepared and not used goes, the items
// stay.
TEST(DrawItems, AMemoryPreparedAheadHoldsWhatItIsGivenWhateverTheSizes) {
  std::vector<std::string> texts;
  const std::vector<TDrawItemValues> values = Sample(texts);
  std::vector<TDrawItemValues> withHuge = values;
  const std::string huge(9 << 20, 'h');
  withHuge.insert(withHuge.begin() + 1000, TDrawItemValues{});
  withHuge[1000].Text = huge;
  auto memory = NewPageMemory();
  std::vector<TDrawItems> pages;
  {
    qorvan::TPagePopulator populator(2);
    memory->Prepare(20 << 20, populator);
    for (size_t page = 0; page < 100; ++page) {
      pages.emplace_back(memory);
      for (const TDrawItemValues& value : page == 3 ? withHuge : values)
        pages.back().Add(value);
    }
    memory->Prepare(64 << 20, populator);
  }
  memory->ReleaseUnused();
  for (size_t page = 0; page < pages.size(); ++page)
    ExpectSame(pages[page], page == 3 ? withHuge : values);
}

} // namespace draw_items_test
} // namespace platform
