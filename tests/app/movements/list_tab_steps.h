#pragma once

// The steps a user takes on the tabs that list stored documents to change, delete, convert or undo
// them (the alteration and exclusion templates with a " Pesquisar por: " key): the list searched by a
// key and a filter, a row chosen with the mouse, the grid's titles read, and message boxes answered
// with their icon recorded.

#include "app/core/list_form_template.h"
#include "app/registers/radio_group.h"
#include "tests/app/movements/entry_window_support.h"
#include "tests/app/registers/material_fixture.h"

#include <QMessageBox>
#include <vector>

namespace quendor::testing {

class ListTabFixture : public EntryWindowFixture {
protected:
  // Chooses the key `index` of the list's RadioGroup1, types `filter` and clicks Filtrar; `steps`
  // answer the boxes of the search.
  void SearchBy(TListFormTemplate* form, int index, const QString& filter, TSteps steps = {}) {
    auto* group = form->findChild<TRadioGroup*>("RadioGroup1");
    ASSERT_NE(group, nullptr);
    ChooseKey(group, index);
    Type(form->frFiltro, filter);
    Click(form->BotaoFiltrar, std::move(steps));
  }
  // Clicks the row of `grid` whose first column shows `number`.
  static void ChooseRow(platform::TDBGrid* grid, const QString& number) {
    const int row = Column(grid, 0).indexOf(number);
    ASSERT_GE(row, 0) << number.toStdString();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(grid->model()->index(row, 0)).center());
  }
  // The titles of `grid`'s columns.
  static QStringList Titles(const platform::TDBGrid* grid) {
    QStringList titles;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
      titles << grid->model()->headerData(column, Qt::Horizontal).toString();
    return titles;
  }

  // A box's text and its icon.
  struct TIconLog {
    std::vector<QString> Texts;
    std::vector<QMessageBox::Icon> Icons;
  };
  // Answers a message box with `button`, recording its text and icon.
  static TModalScript::TStep IconBox(TIconLog& log, QMessageBox::StandardButton button = QMessageBox::Ok) {
    return [&log, button](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box != nullptr)
        log.Icons.push_back(box->icon());
      TBoxLog texts;
      Box(texts, button)(modal);
      log.Texts.insert(log.Texts.end(), texts.Texts.begin(), texts.Texts.end());
    };
  }
};

} // namespace quendor::testing
