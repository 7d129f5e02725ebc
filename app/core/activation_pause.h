#pragma once

// TActivationPause: holds a tab form's activation handler off while one of its modal windows (a
// search dialog, a printed note) is open and for the activation that follows its closing, so that
// coming back from the window does not refresh the form under the user's entry. Made on the stack
// around the window's exec(). UI thread only.

#include "app/core/app_form.h"
#include "app/core/data_module.h"

#include <functional>
#include <utility>

namespace quendor {

class TActivationPause {
public:
  explicit TActivationPause(TAppForm* form) : Form_(form), Saved_(std::move(form->OnActivate)) {
    Form_->OnActivate = nullptr;
  }
  ~TActivationPause() {
    Form_->OnActivate = std::move(Saved_);
    // The main window activates the tab again once the window has gone, after this scope ends.
    DM().HoldActivation(Form_);
  }
  TActivationPause(const TActivationPause&) = delete;
  TActivationPause& operator=(const TActivationPause&) = delete;

private:
  TAppForm* Form_;
  std::function<void()> Saved_;
};

} // namespace quendor
