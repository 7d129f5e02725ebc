/*
 * Turns a start position picked on the report window into empty rows ahead of the data, so that
 * printing begins at that label. AddStartPosition builds the two edits and returns a
 * TStartPosition pointing at them. Its BlankLabels reads them when called, and InsertBlankLabels
 * takes such a count for a dataset that is already open.
 */
#include "app/reports/label_sheets.h"

#include "app/reports/Prog960.h"
#include "platform/data/dataset.h"
#include "platform/ui/spin_edit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace quendor {

namespace {

// An empty edit counts as its first line or column; the box itself keeps a typed value in its range.
int PositionValue(const platform::TSpinEdit* edit) {
  return edit->cleanText().trimmed().isEmpty() ? 1 : edit->value();
}

} // namespace

int TStartPosition::BlankLabels() const {
  // The qualifier is needed: inside the struct the plain name finds this method, which takes no
  // arguments, and hides the free function.
  return quendor::BlankLabels(PositionValue(frLinha), PositionValue(frColuna), LabelsPerColumn);
}

void AddToCriteria(TForm960& form, QWidget* widget) {
  auto* area = form.findChild<QWidget*>("ScrollBoxArea");
  auto* layout = area == nullptr ? nullptr : qobject_cast<QVBoxLayout*>(area->layout());
  if (layout == nullptr)
    throw std::logic_error("the report window has no criteria area");
  // The area ends in a stretch: the widget goes before it.
  widget->setParent(area);
  layout->insertWidget(std::max(0, layout->count() - 1), widget);
}

TStartPosition AddStartPosition(TForm960& form, const QString& caption, int lines, int columns) {
  auto* box = new QGroupBox(caption);
  auto* row = new QHBoxLayout(box);
  TStartPosition position;
  position.LabelsPerColumn = lines;
  // The box becomes the Qt parent of both edits, so the returned pointers own nothing and hold
  // only while the window lives.
  position.frLinha = new platform::TSpinEdit(box, "frLinha", 1, lines, 1);
  position.frColuna = new platform::TSpinEdit(box, "frColuna", 1, columns, 1);
  row->addWidget(new QLabel("Linha", box));
  row->addWidget(position.frLinha);
  row->addWidget(new QLabel("Coluna", box));
  row->addWidget(position.frColuna);
  row->addStretch();
  AddToCriteria(form, box);
  return position;
}

int BlankLabels(int line, int column, int perColumn) {
  return perColumn * (std::max(1, column) - 1) + (std::max(1, line) - 1);
}

void InsertBlankLabels(platform::TDataSet& dataset, int count) {
  dataset.First();
  for (int i = 0; i < count; ++i) {
    dataset.Insert();
    dataset.Post();
  }
  dataset.First();
}

} // namespace quendor
