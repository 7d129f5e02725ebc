#pragma once

// The material list of the alteration, consultation and exclusion windows: the search key RadioGroup1
// and the option CheckBox1 added to the template's filter row, the grid's columns, and the search
// itself on the data module's Query2 (live materials, deactivated ones included). UI thread only.

#include <QCheckBox>

namespace quendor {

class TListFormTemplate;
class TRadioGroup;

class TMaterialList {
public:
  // Adds the key and the option to `form`'s filter row, sets its prompt `filterLabel` and the grid's
  // columns, and binds the key's click to Click.
  TMaterialList(TListFormTemplate& form, const QString& filterLabel);

  TRadioGroup* RadioGroup1;
  QCheckBox* CheckBox1;

  // RadioGroup1Click: the prompt follows keys 0 to 3 (4 and 5 keep the last one); frFiltro takes the
  // focus.
  void Click();
  // Runs the search by the key, the option and the filter text, through the form's LoadClientDS (the
  // current material kept), then titles and formats the result's fields. A failed search shows only
  // its own message.
  void Filter();

private:
  TListFormTemplate& Form_;
};

} // namespace quendor
