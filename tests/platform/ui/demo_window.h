#pragma once

// A small demo window built from the kit: a ribbon with a direct button and a drop-down menu, tabbed
// documents, and an entry form with every kind of edit in tab order. The tests drive it offscreen and
// take a screenshot of it under a virtual X server.

#include "platform/ui/action_list.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/document_tabs.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/path_edit.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/spin_edit.h"
#include "platform/ui/text_edit.h"

#include <QMainWindow>

namespace platform::testing {

// The entry form: a header group and an item group, as the document forms lay them out.
class TDemoForm : public QWidget {
public:
  TDemoForm();

  TTextEdit* frNF;
  TDateEdit* frData;
  TTextEdit* frObs;
  TSpinEdit* frMargem;
  TFolderEdit* frDestino1;
  TCalcEdit* frQtd;
  TCalcEdit* frValor;
  TEnterAsTab* enterAsTab;
};

class TDemoWindow : public QMainWindow {
public:
  TDemoWindow();

  TActionList* actions;
  TRibbon* ribbon;
  TDocumentTabs* tabs;
  QAction* include;
  QAction* remove;
  QAction* backup;

  // Opens the entry form in its tab (once).
  TDemoForm* OpenForm();
};

} // namespace platform::testing
