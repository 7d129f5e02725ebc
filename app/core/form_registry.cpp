#include "app/core/form_registry.h"

#include <map>

namespace quendor {

namespace {
// A function-local map: registrations run from static initialisers of other files, in no set order.
std::map<QString, TFormEntry>& Registry() {
  static std::map<QString, TFormEntry> registry;
  return registry;
}
} // namespace

bool RegisterForm(const QString& actionName, TOpenAs openAs, TFormFactory create) {
  Registry()[actionName] = TFormEntry{openAs, std::move(create)};
  return true;
}

const TFormEntry* FindForm(const QString& actionName) {
  auto found = Registry().find(actionName);
  return found == Registry().end() ? nullptr : &found->second;
}

} // namespace quendor
