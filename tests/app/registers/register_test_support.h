#pragma once

// What the tests of the register windows share: the main window brought to the front
// (MainWindowFixture::StartActive), a click that runs through the boxes it opens, and the filtered
// list of an alteration or exclusion tab searched and its rows chosen as a user does.

#include "app/core/list_form_template.h"
#include "tests/app/main_window_fixture.h"

#include <QStringList>
#include <utility>
#include <vector>

namespace quendor::testing {

// The first column of `grid`, top to bottom.
inline QStringList GridNames(const platform::TDBGrid* grid) {
  QStringList names;
  for (int row = 0; row < grid->model()->rowCount(); ++row)
    names << grid->model()->index(row, 0).data().toString();
  return names;
}

// Clicks the grid's row whose first column shows `name`.
inline void ChooseRow(platform::TDBGrid* grid, const QString& name) {
  const int row = GridNames(grid).indexOf(name);
  ASSERT_GE(row, 0) << name.toStdString();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid->visualRect(grid->model()->index(row, 0)).center());
}

// Types `filter` into the list's emptied filter and clicks Filtrar.
inline void Search(TListFormTemplate* form, const QString& filter) {
  form->frFiltro->clear();
  TypeText(form->frFiltro, filter);
  QTest::mouseClick(form->BotaoFiltrar, Qt::LeftButton);
}

class RegisterWindowFixture : public MainWindowFixture {
protected:
  // Clicks `widget` (or presses `key` in it) while `steps` answer the boxes it opens; every step must
  // run, and the main window takes the front again.
  void ClickThrough(QWidget* widget, std::vector<TModalScript::TStep> steps, Qt::Key key = Qt::Key_unknown) {
    Through(std::move(steps), [widget, key] {
      if (key == Qt::Key_unknown)
        QTest::mouseClick(widget, Qt::LeftButton);
      else
        QTest::keyClick(widget, key);
    });
  }
};

} // namespace quendor::testing
