#pragma once

// TForm126, "Consulta Cadastro de Materiais": the modal dialog through which every document, kit and
// report window picks a material by searching instead of typing its number. It searches live, active
// materials by one of six keys (RadioGroup1), optionally only those below their minimum stock
// (CheckBox1), and lists every column of T04_MATE in ClientDS1, in name order. It writes nothing.
//
// The caller's protocol: create it, exec() it, then read ClientDS1: at its end (also when it was never
// opened) nothing was chosen; otherwise its current row is the material (fields by name). There is no
// separate confirm or cancel: Esc, the close box, Enter in the grid and a double click all close it,
// and the current row after the last successful search is the result. UI thread only.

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

class TForm126 : public QDialog {
  Q_OBJECT
public:
  explicit TForm126(QWidget* parent = nullptr);
  ~TForm126() override;

  // The search keys of RadioGroup1, in the order of its items.
  enum TKey { kNome = 0, kNumOriginal, kNumero, kCodBarras, kNCM, kObservacoes };

  QLabel* Label11;
  platform::TTextEdit* frNome;
  TRadioGroup* RadioGroup1;
  QCheckBox* CheckBox1;
  QPushButton* BotaoFiltrar;
  QFrame* Panel2;
  platform::TDBGrid* DBGrid1;
  QLabel* Label2;
  platform::TEnterAsTab* JvEnterAsTab1;

  platform::TDataSetProvider DSprovider1;
  platform::TClientDataSet ClientDS1;
  platform::TDataSource DataSource1;

  // The search (BotaoFiltrar's click): the query runs on DM().QueryR() and its rows are copied into
  // ClientDS1. A number search without a usable number, and a search that finds nothing, say so; an
  // engine failure reaches the caller (the result is then closed).
  void BotaoOKClick();
  // The key changed: the prompt follows it and frNome takes the focus.
  void RadioGroup1Click();

  // Whatever closes the dialog: a result left past its last row stands on that row again.
  void done(int result) override;

private:
  bool FormKeyDown(QKeyEvent& key);
  void ShowResult();
  void showEvent(QShowEvent* event) override;

  bool Placed_ = false;
};

} // namespace quendor
