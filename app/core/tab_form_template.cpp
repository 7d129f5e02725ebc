/*
 * Wires the shared form behaviour once, in the constructor, through lambdas that call virtual
 * handlers.
 */
#include "app/core/tab_form_template.h"

#include "app/core/template_support.h"

#include <QKeyEvent>

namespace quendor {

TTabFormTemplate::TTabFormTemplate(QWidget* parent) : TAppForm(parent) {
  // The form deletes itself after an accepted close, so it must be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  JvEnterAsTab1 = new platform::TEnterAsTab(this);
  PreviewKeys(this, [this](QKeyEvent& key) { return FormKeyDown(key); });
  OnActivate = [this] { FormActivate(); };
}

void TTabFormTemplate::BotaoFecharClick() {
  close();
}

bool TTabFormTemplate::FormKeyDown(QKeyEvent& key) {
  if (key.key() != Qt::Key_Escape)
    return false;
  BotaoFecharClick();
  return true;
}

} // namespace quendor
