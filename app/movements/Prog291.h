#pragma once

// TForm291, "Consulta Cadastro de Kits de Materiais": the modal look-up in which a kit document form
// (kit issue, kit requisition, kit loan) finds a kit by part of its name or by its number and sees its
// composition before choosing it. Live kits are listed by name, deactivated ones too (the caller's kit
// check refuses those); under the list, the items of the kit under the cursor with each material's
// stock and sale value. It reads DM().Query0() and writes nothing.
//
// The caller's protocol: create it, exec() it, then ask Chosen(): false when nothing was searched, the
// last search found nothing, or the list stands at its end; otherwise ClientDS1's current row is the
// kit. There is no cancel: Esc, the close box, Enter in a grid and a double click all close it. UI
// thread only.

#include "platform/data/client_dataset.h"
#include "platform/data/data_source.h"
#include "platform/data/provider.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/text_edit.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

class QKeyEvent;

namespace quendor {

class TRadioGroup;

class TForm291 : public QDialog {
  Q_OBJECT
public:
  explicit TForm291(QWidget* parent = nullptr);
  ~TForm291() override;

  TRadioGroup* RadioGroup1; // 0 "Nome", 1 "Número"
  QLabel* Label11;
  platform::TTextEdit* frNome;
  QPushButton* BotaoOK;
  QFrame* Panel2;
  QLabel* Label2;
  platform::TDBGrid* DBGrid1;
  platform::TDBGrid* DBGrid2;
  platform::TEnterAsTab* JvEnterAsTab1;

  platform::TDataSetProvider DSprovider1;
  platform::TClientDataSet ClientDS1;
  platform::TDataSource DataSource1;
  platform::TDataSetProvider DSprovider2;
  platform::TClientDataSet ClientDS2;
  platform::TDataSource DataSource2;

  // The search; one that finds nothing says so (error box) and hides the lists. Engine failures reach
  // the caller.
  void BotaoOKClick();
  void RadioGroup1Click();

  // True when ClientDS1 stands on a kit (see the protocol above).
  bool Chosen() const;
  // The chosen kit's number; 0 when none is.
  int ChosenKit();

  // Whatever closes the dialog: a list moved past its last row stands on that row again.
  void done(int result) override;

private:
  // The items of the kit under ClientDS1's cursor into ClientDS2; DBGrid2 hidden when it has none.
  void ClientDS1AfterScroll();
  bool FormKeyDown(QKeyEvent& key);
  void showEvent(QShowEvent* event) override;

  bool Placed_ = false;
};

} // namespace quendor
