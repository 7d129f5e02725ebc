#pragma once

// What the alteration and exclusion templates share: the filter row Panel6 (prompt Label1 over the
// upper-case filter frFiltro of at most 60 characters and BotaoFiltrar; a descendant adds its own
// controls to the right through Panel6's box layout), and the read-only result grid DBGrid1 over
// DataSource1 and ClientDS1, which DSProvider1 fills from the descendant's query, with the notice
// frAviso under it. The grid starts hidden; ConfiguraGrid shows it when a search found rows, else it
// shows the notice. A click on a column title sorts by that column (ascending first, then toggling);
// Ctrl+Del in the grid does nothing, and Enter as Tab is off while the grid has the focus.
//
// A descendant sets the prompt and the grid's columns, and replaces BotaoFiltrarClick with its search,
// which fills its query and hands it to LoadClientDS. UI thread only.

#include "app/core/tab_form_template.h"
#include "engine/components/query.h"
#include "platform/data/client_dataset.h"
#include "platform/data/data_source.h"
#include "platform/data/provider.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/text_edit.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <string>

namespace quendor {

class TListFormTemplate : public TTabFormTemplate {
  Q_OBJECT
public:
  ~TListFormTemplate() override;

  // The notice of an empty result.
  static const QString kNoRowsNotice;

  QFrame* Panel6;
  QLabel* Label1;
  platform::TTextEdit* frFiltro;
  QPushButton* BotaoFiltrar;
  platform::TDBGrid* DBGrid1;
  QLabel* frAviso;

  platform::TDataSetProvider DSProvider1;
  platform::TClientDataSet ClientDS1;
  platform::TDataSource DataSource1;

  // Nothing here: the descendant's search.
  virtual void BotaoFiltrarClick() {}
  // A double click on a row of the grid: nothing here; descendants bind it to their Altera or Exclui.
  virtual void DBGrid1DblClick() {}

  // Binds DBGrid1 to DataSource1. When `vQuery` is at its end (no rows, or closed), hides the grid,
  // puts the notice into frAviso and focuses frFiltro; otherwise shows the grid and focuses it.
  void ConfiguraGrid(platform::TClientDataSet& vQuery);

  // The list's reload, as every descendant's search ends: `query` holds the statement with its
  // parameters set. When ClientDS1 is open and not at its end, the integer `keyField` of its current
  // row is remembered (an empty name remembers nothing). Under the hourglass, ClientDS1 is closed,
  // loses its column sort, and is opened again through DSProvider1 from `query`; the remembered row
  // becomes current again, else the first row. An engine failure is shown as a query failure and
  // focuses frFiltro. ConfiguraGrid(ClientDS1) ends it, also after a failure. With `keepSort` the
  // column sort chosen by a title click survives the reload.
  void LoadClientDS(qorvan::TQORVANQuery& query, const std::string& keyField = std::string(),
                    bool keepSort = false);

protected:
  explicit TListFormTemplate(QWidget* parent);

  // Every key pressed in the grid, before the grid acts on it.
  virtual void DBGrid1KeyDown(int key, Qt::KeyboardModifiers modifiers);

  // The grid with the notice beneath it, for the template to place under Panel6.
  QWidget* ListArea;
};

} // namespace quendor
