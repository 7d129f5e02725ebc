#pragma once

// TForm461, "Consulta Cadastro de Kits de Materiais": the modal look-up through which the kit
// composition report finds a kit's number. It searches the live kits (deactivated ones too) by the
// beginning of the name, by part of it, or by number, lists them in ClientDS1 by name and, under the
// list, the items of the kit under the cursor in ClientDS2. It writes nothing.
//
// The caller's protocol: create it, exec() it, then read ClientDS1: never opened, nothing was searched;
// at its end, the last search found nothing; otherwise its current row is the kit. There is no cancel:
// Esc, the close box, Enter in a grid and a double click all close it. UI thread only.

#include "platform/data/client_dataset.h"
#include "platform/data/data_source.h"
#include "platform/data/provider.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/text_edit.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

class QKeyEvent;

namespace quendor {

class TRadioGroup;

class TForm461 : public QDialog {
  Q_OBJECT
public:
  explicit TForm461(QWidget* parent = nullptr);
  ~TForm461() override;

  QLabel* Label11;
  platform::TTextEdit* frNome;
  TRadioGroup* RadioGroup1; // 0 "Nome", 1 "Número"
  QCheckBox* CheckBox2;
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

  // The search on DM().Query0(); a search that finds nothing says so in the platform's box. Engine
  // failures reach the caller.
  void BotaoOKClick();
  void RadioGroup1Click();
  void CheckBox2Click();

  // Whatever closes the dialog: a result left past its last row stands on that row again.
  void done(int result) override;

private:
  // The items of the kit under ClientDS1's cursor into ClientDS2; DBGrid2 hidden when it has none.
  void MostraItensKit();
  bool FormKeyDown(QKeyEvent& key);
  void showEvent(QShowEvent* event) override;

  bool Placed_ = false;
};

} // namespace quendor
