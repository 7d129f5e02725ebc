#pragma once

// Whole-percent progress of a walk over N items: after item n the percent is trunc(n / N * 100); it is
// reported once it reaches the last reported percent plus the step, and 100 is reported at the end
// unless it was the last value reported.

#include <cstdint>
#include <functional>

namespace qorvan {

class TProgressSteps {
public:
  TProgressSteps(std::function<void(uint16_t)> report, int step, int64_t total)
      : FReport(std::move(report)), FStep(step < 1 ? 1 : step), FTotal(total) {}

  void Done(int64_t n) {
    if (FTotal <= 0)
      return;
    const int percent = static_cast<int>(n * 100 / FTotal);
    if (percent >= FLast + FStep) {
      FLast = percent;
      FReport(static_cast<uint16_t>(percent));
    }
  }

  void Finish() {
    if (FLast != 100) {
      FLast = 100;
      FReport(100);
    }
  }

private:
  std::function<void(uint16_t)> FReport;
  int FStep;
  int64_t FTotal;
  int FLast = 0;
};

} // namespace qorvan
