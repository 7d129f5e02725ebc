#pragma once

// TForm945, "Modelo de Consulta Moldal": the template of the look-up dialogs. Panel1 at the top holds
// the prompt Label11, the upper-case search text frNome (at most 50 characters, focused first),
// BotaoFiltrar and BotaoFechar; Panel2, hidden until a search shows rows, holds the read-only grid
// DBGrid1 over DataSource1 and the in-memory table MemTable1, and BotaoOK. The dialog has no border
// icons and opens centred on the main window.
//
// The caller's protocol: create the dialog, exec() it, then read the choice: while MemTable1 is open its
// current row is the one chosen (fields by name); closed, nothing was chosen. BotaoOK, Enter in the grid
// and a double click choose (only when the shown list has rows); Esc and BotaoFechar close MemTable1
// first. A title click sorts by that column, the direction alternating on every click, starting
// ascending. A descendant sets the prompt and replaces BotaoFiltrarClick: it fills DM().QueryR() with its
// search, loads it with LoadMemTable, and then shows Panel2 and focuses the grid, or hides Panel2 and
// tells that nothing was found. UI thread only.

#include "engine/components/query.h"
#include "platform/data/data_source.h"
#include "platform/data/mem_table.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/text_edit.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

class QKeyEvent;

namespace quendor {

class TForm945 : public QDialog {
  Q_OBJECT
public:
  explicit TForm945(QWidget* parent = nullptr);
  ~TForm945() override;

  // The most rows a search loads.
  static constexpr int kRowLimit = 99999;

  QFrame* Panel1;
  QLabel* Label11;
  platform::TTextEdit* frNome;
  QPushButton* BotaoFiltrar;
  QPushButton* BotaoFechar;
  QFrame* Panel2;
  platform::TDBGrid* DBGrid1;
  QPushButton* BotaoOK;
  platform::TEnterAsTab* JvEnterAsTab1;

  platform::TMemTable MemTable1;
  platform::TDataSource DataSource1;

  // Nothing here: the descendant's search.
  virtual void BotaoFiltrarClick() {}
  // Closes the dialog when the grid shows, MemTable1 is open and holds a row; otherwise nothing.
  virtual void BotaoOKClick();
  // Closes MemTable1 (nothing chosen), then the dialog.
  virtual void BotaoFecharClick();

  // Opens `query` (the search, as a rule on DM().QueryR()) and loads its rows, at most kRowLimit, into
  // MemTable1, which takes the query's columns as its fields and stands on its first row. Returns the
  // number of rows. Engine failures reach the caller.
  int LoadMemTable(qorvan::TQORVANQuery& query);

  // Closing the dialog any other way (the window system) is BotaoFecharClick.
  void reject() override;

protected:
  // Key preview: Esc runs BotaoFecharClick.
  virtual bool FormKeyDown(QKeyEvent& key);
  void showEvent(QShowEvent* event) override;

private:
  bool Placed_ = false;
};

} // namespace quendor
