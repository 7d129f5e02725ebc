#pragma once

// The main window's actions as data: every action's name, caption (the title of the tab it opens and
// the key by which a user's denied functions name it) and category, and where the ribbon shows it.

#include <vector>

namespace quendor {

struct TMainAction {
  const char* Name;
  const char* Caption;
  const char* Category;
};

// A drop-down button of the ribbon and the actions of its menu, in menu order.
struct TMenuButton {
  const char* Page;  // objectName of the ribbon page
  const char* Group; // caption of the group
  const char* Name;  // objectName of the button
  const char* Caption;
  std::vector<const char*> Actions;
};

// A button that runs one action directly.
struct TActionButton {
  const char* Page;
  const char* Group;
  const char* Name;
  const char* Action;
};

// All 119 actions, in the order of the action list.
const std::vector<TMainAction>& MainActions();
const std::vector<TMenuButton>& MenuButtons();
const std::vector<TActionButton>& ActionButtons();

} // namespace quendor
