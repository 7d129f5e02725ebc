#pragma once

// The requisition and issue tests' folder: the movement fixture's materials and two more, the balances
// a fresh session reads as numbers, and another copy of the program (a second process with a data
// module of its own and the real controller) on the same folder.

#include "app/movements/issue_controller.h"
#include "tests/app/movements/movement_fixture.h"
#include "tests/support/child_process.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

namespace quendor::testing {

// The materials of the folder, numbered from 1 in this order, and their starting balances.
inline constexpr double kStartBalances[] = {10, 5, 0, 0, 7.25};

// Another copy of the program on `folder`: a child process with a data module of its own. `retries`
// and `waitMs` are its engine's lock tries. Its data module and engine end before the process does.
class TOtherCopy {
public:
  explicit TOtherCopy(const std::string& folder, int retries = 2, int waitMs = 1) {
    EXPECT_EQ(
        Child_.Call("iss_open " + folder + " " + std::to_string(retries) + " " + std::to_string(waitMs)),
        "ok");
  }
  ~TOtherCopy() {
    EXPECT_EQ(Child_.Call("iss_close"), "ok");
    // A clean exit: no sanitizer report in the other copy either.
    EXPECT_EQ(Child_.Finish(), 0);
  }
  std::string Call(const std::string& command) { return Child_.Call(command, std::chrono::seconds(120)); }

private:
  qorvan::test::ChildProcess Child_;
};

class IssueFolderTest : public MovementFolderTest {
protected:
  void SetUp() override {
    MovementFolderTest::SetUp();
    AddMaterial("BUCHA", kStartBalances[3], 2.5);
    AddMaterial("REBITE", kStartBalances[4], 2.5);
  }

  // A number as the fresh session's text gives it.
  static double Number(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    return std::stod(text);
  }
  // The balance of every material, in number order.
  std::vector<double> Balances() {
    std::vector<double> balances;
    for (const std::string& row : Stock())
      balances.push_back(Number(row.substr(row.find('|') + 1, row.rfind('|') - row.find('|') - 1)));
    return balances;
  }
  // The starting balances less what each material (in number order) gave.
  static std::vector<double> BalancesMinus(std::initializer_list<double> taken) {
    std::vector<double> balances(std::begin(kStartBalances), std::end(kStartBalances));
    size_t i = 0;
    for (double take : taken)
      balances.at(i++) -= take;
    return balances;
  }
  // Every header, item and balance.
  std::vector<std::string> Stored() { return Snapshot({"T19_SAI1", "T20_SAI2"}); }
};

} // namespace quendor::testing
