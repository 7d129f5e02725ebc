#pragma once

// A small demo window built from the kit: a ribbon with drop-down menus and a direct button, tabbed
// documents, an entry form with every kind of edit in tab order, a supplier look-up and an item grid with
// a header total over an in-memory table, and a list form whose grid shows a client dataset filled
// through a provider. The tests drive it offscreen and take a screenshot of it under a virtual X server.

#include "platform/data/client_dataset.h"
#include "platform/data/data_source.h"
#include "platform/data/mem_table.h"
#include "platform/data/provider.h"
#include "platform/ui/action_list.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/document_tabs.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/path_edit.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/spin_edit.h"
#include "platform/ui/text_edit.h"

#include <QMainWindow>
#include <QPushButton>

namespace platform::testing {

// The suppliers the look-up lists: 1 "ACME LTDA", 2 "BETA S.A.", 3 "GAMA ME".
std::unique_ptr<TMemTable> DemoSuppliers();

// The entry form: a header group and an item group, as the document forms lay them out. "Adicionar
// item" appends the typed quantity and value (and their product) to MemTable1.
class TDemoForm : public QWidget {
public:
  TDemoForm();
  ~TDemoForm() override;

  std::unique_ptr<TMemTable> Suppliers = DemoSuppliers();
  TDataSource DataSourceT08;
  TMemTable MemTable1;
  TDataSource DataSource1;

  TTextEdit* frNF;
  TDateEdit* frData;
  TDBLookupComboBox* frNumFornec;
  TTextEdit* frObs;
  TSpinEdit* frMargem;
  TFolderEdit* frDestino1;
  TCalcEdit* frQtd;
  TCalcEdit* frValor;
  QPushButton* BotaoAdicionaMaterial;
  TDBGrid* DBGrid2;
  TDBText* DBText1;
  TEnterAsTab* JvEnterAsTab1;

private:
  void AddItem();
};

// The list form: the suppliers copied into a client dataset through a provider, in a sortable grid.
class TDemoList : public QWidget {
public:
  TDemoList();
  ~TDemoList() override;

  std::unique_ptr<TMemTable> Source = DemoSuppliers();
  TDataSetProvider DSProvider1;
  TClientDataSet ClientDS1;
  TDataSource DataSource1;
  TDBGrid* DBGrid1;
};

class TDemoWindow : public QMainWindow {
public:
  TDemoWindow();

  TActionList* actions;
  TRibbon* ribbon;
  TDocumentTabs* tabs;
  QAction* include;
  QAction* list;
  QAction* remove;
  QAction* backup;

  // Open the forms in their tabs (once each).
  TDemoForm* OpenForm();
  TDemoList* OpenList();
};

} // namespace platform::testing
