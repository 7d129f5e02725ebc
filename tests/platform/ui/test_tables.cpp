#include "tests/platform/ui/test_tables.h"

#include "tests/platform/data/vector_dataset.h"

namespace platform::testing {
namespace {

// The vector dataset with record numbers, which the grid needs.
class TNumberedDataSet : public TVectorDataSet {
public:
  using TVectorDataSet::TVectorDataSet;

  int RecNo() override {
    if (!Active() || IsEmpty() || State() != TDataSetState::dsBrowse)
      return -1;
    const TBookmark mark = GetBookmark();
    if (mark.size() != 4)
      return -1;
    const int32_t id = qorvan::GetInt32(mark.data());
    for (size_t i = 0; i < Rows().size(); ++i)
      if (Rows()[i].Id == id)
        return static_cast<int>(i) + 1;
    return -1;
  }

  void SetRecNo(int value) override {
    if (value < 1 || value > static_cast<int>(Rows().size()))
      return;
    TBookmark mark(4);
    qorvan::PutInt32(mark.data(), Rows()[static_cast<size_t>(value) - 1].Id);
    GotoBookmark(mark);
  }
};

} // namespace

std::unique_ptr<TDataSet> ItemTable(const std::vector<TItemRow>& rows) {
  auto table = std::make_unique<TNumberedDataSet>(
      std::vector<TFieldDef>{Def("MEM_NUMMATERIAL", ftInteger), Def("MEM_MATERIAL", ftString, 40),
                             Def("MEM_QTD", ftFloat), Def("MEM_VALOR", ftFloat), Def("MEM_TOTAL", ftFloat)});
  for (const TItemRow& r : rows)
    table->AddRow({TVariant(r.Number), TVariant(r.Name), TVariant(r.Quantity), TVariant(r.Value),
                   TVariant(r.Quantity * r.Value)});
  table->Open();
  return table;
}

std::unique_ptr<TDataSet> SupplierTable(const std::vector<std::pair<int, std::string>>& rows) {
  auto table = std::make_unique<TNumberedDataSet>(
      std::vector<TFieldDef>{Def("T08_NUMFORNEC", ftInteger), Def("T08_FORNECEDOR", ftString, 60)});
  for (const auto& [number, name] : rows)
    table->AddRow({TVariant(number), TVariant(name)});
  table->Open();
  return table;
}

std::unique_ptr<TDataSet> UserTable(const std::vector<std::pair<std::string, bool>>& rows) {
  auto table = std::make_unique<TNumberedDataSet>(
      std::vector<TFieldDef>{Def("T01_NOME", ftString, 30), Def("T01_DESATIVADO", ftBoolean)});
  for (const auto& [name, off] : rows)
    table->AddRow({TVariant(name), TVariant(off)});
  table->Open();
  return table;
}

} // namespace platform::testing
