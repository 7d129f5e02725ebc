#include "bench/qorvan_workload.h"

#include <stdexcept>

namespace qorvan::bench {
namespace {

[[noreturn]] void NotYet() {
  throw std::runtime_error("the engine's cursor (table creation, record insertion, key seeks and ranges) is "
                           "not part of the library yet");
}

} // namespace

TQorvanWorkload::TQorvanWorkload(const std::string& folder) : FFolder(folder) {
}
TQorvanWorkload::~TQorvanWorkload() = default;

void TQorvanWorkload::CreateSchema() {
  NotYet();
}
uint64_t TQorvanWorkload::Load(const std::vector<TStockRecord>&) {
  NotYet();
}
uint64_t TQorvanWorkload::Seek(const std::vector<int32_t>&) {
  NotYet();
}
uint64_t TQorvanWorkload::RangeCount(const std::vector<TQuantityRange>&) {
  NotYet();
}

} // namespace qorvan::bench
