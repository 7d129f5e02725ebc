#pragma once

// The field grids of the register pages (materials, suppliers) put each input under its caption. UI
// thread only.

#include "app/core/form_widgets.h"

#include <QGridLayout>
#include <QString>

namespace quendor {

// Puts `input` under a label showing `label` (named "Label_" + the input's name, its buddy) at grid
// row `row` (two layout rows: caption, then input) and `column`, `span` columns wide; returns `input`.
template <class TInput>
TInput* Labelled(QGridLayout* grid, TInput* input, const QString& label, int row, int column, int span = 1) {
  QLabel* caption = NamedLabel(grid->parentWidget(), "Label_" + input->objectName(), label);
  caption->setBuddy(input);
  grid->addWidget(caption, row * 2, column, 1, span);
  grid->addWidget(input, row * 2 + 1, column, 1, span);
  return input;
}

// Puts `input` at grid row `row` beside a label showing `label` (named "Label_" + the input's name, its
// buddy): pair `column` takes layout columns 2 * column (the label) and 2 * column + 1 (the input),
// and an input `span` pairs wide reaches over the following pairs' columns. One layout row per input
// keeps a page of many fields low enough for a small screen. Returns `input`.
template <class TInput>
TInput* LabelledBeside(QGridLayout* grid, TInput* input, const QString& label, int row, int column,
                       int span = 1) {
  QLabel* caption = NamedLabel(grid->parentWidget(), "Label_" + input->objectName(), label);
  caption->setBuddy(input);
  grid->addWidget(caption, row, column * 2);
  grid->addWidget(input, row, column * 2 + 1, 1, span * 2 - 1);
  return input;
}

} // namespace quendor
