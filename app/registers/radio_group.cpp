/*
 * Builds the buttons in a grid and gives each its position as id in the QButtonGroup, so
 * checkedId() is the item index (-1 when there are no items).
 */
#include "app/registers/radio_group.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace quendor {

TRadioGroup::TRadioGroup(QWidget* parent, const QString& name, const QString& caption,
                         const QStringList& items, int columns)
    : QGroupBox(caption, parent), Buttons_(new QButtonGroup(this)) {
  setObjectName(name);
  auto* grid = new QGridLayout(this);
  // Rounds up, so columns must be at least 1: 5 items in 2 columns give 3 rows, and item 3 lands
  // at row 0, column 1.
  const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    button->setObjectName(name + "_" + QString::number(i));
    Buttons_->addButton(button, i);
    grid->addWidget(button, i % rows, i / rows);
  }
  SetItemIndex(0);
  // idClicked follows user clicks and not setChecked, which keeps SetItemIndex silent.
  connect(Buttons_, &QButtonGroup::idClicked, this, [this](int index) { emit Click(index); });
}

int TRadioGroup::ItemIndex() const {
  return Buttons_->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
  if (QAbstractButton* button = Buttons_->button(index))
    button->setChecked(true);
}

} // namespace quendor
