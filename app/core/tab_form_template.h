#pragma once

// What the three tab-form templates (inclusion, alteration, exclusion) share: the form is freed when
// it closes, Esc anywhere in it closes it (key preview), Enter moves to the next field, and the
// activation handler the main window runs (OnActivate) is the form's FormActivate.
//
// Handlers are virtual so that a descendant's handler of the same name takes the template's place for
// the event it is bound to (a click, a key, the activation); it may call the template's one by its
// qualified name. A key that stands for a button runs the handler bound to that button (the
// descendant's); otherwise one template handler calls another by its qualified name, so a template's
// step never runs a descendant's handler by accident. UI thread only.

#include "app/core/app_form.h"
#include "platform/ui/enter_as_tab.h"

class QKeyEvent;

namespace quendor {

class TTabFormTemplate : public TAppForm {
  Q_OBJECT
public:
  // Enter as Tab for the whole form; the grids switch it off while they have the focus.
  platform::TEnterAsTab* JvEnterAsTab1;

  // The activation handler: nothing here. It hides TAppForm::FormActivate on purpose: the main window
  // calls that one, which runs OnActivate, which runs this (unless a message box holds it off).
  virtual void FormActivate() {}
  // Closes the form, which frees it.
  virtual void BotaoFecharClick();

protected:
  explicit TTabFormTemplate(QWidget* parent);

  // Key preview: sees every key of the form before its control does; true when the key was used.
  // Esc runs BotaoFecharClick.
  virtual bool FormKeyDown(QKeyEvent& key);
};

} // namespace quendor
