#pragma once

// TForm942, "Modelo de Cadastramento - Alteração": the template of the alteration screens. PageControl1
// holds the list tab TabSheet1 (the filter row and the result grid of TListFormTemplate, with
// BotaoAltera and BotaoFechar in Panel2) and the edit tab TabSheet2, "Alteração", shown only while a
// record is being changed: GroupBox1, centred in Panel3, takes the descendant's edit fields, the hidden
// frNumero the key of the record, and Panel1 holds BotaoOK, BotaoCancela and BotaoFechar2.
//
// Every activation returns to the list (FormActivate runs the template's BotaoCancelaClick). Enter in
// the grid runs the form's BotaoAlteraClick, as a click on BotaoAltera does. A descendant replaces
// BotaoFiltrarClick (its search), BotaoAlteraClick (copy the current row into the edit fields, then
// call this template's), BotaoCancelaClick, BotaoOKClick (validate and save) and FormActivate (the
// template's first, then refresh the list). UI thread only.

#include "app/core/list_form_template.h"

#include <QGroupBox>
#include <QTabWidget>

namespace quendor {

class TForm942 : public TListFormTemplate {
  Q_OBJECT
public:
  explicit TForm942(QWidget* parent = nullptr);

  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QFrame* Panel2;
  QPushButton* BotaoAltera;
  QPushButton* BotaoFechar;
  QWidget* TabSheet2;
  QFrame* Panel3;
  QGroupBox* GroupBox1;
  platform::TTextEdit* frNumero;
  QFrame* Panel1;
  QPushButton* BotaoOK;
  QPushButton* BotaoCancela;
  QPushButton* BotaoFechar2;

  // Back to the list tab, the edit tab hidden.
  void FormActivate() override;
  // Shows the edit tab and makes it the active one.
  virtual void BotaoAlteraClick();
  // Makes the list tab active and hides the edit tab.
  virtual void BotaoCancelaClick();
  // Nothing here: the descendant's validate and save.
  virtual void BotaoOKClick() {}
  // The list tab became the active one: BotaoAltera shows exactly when the grid does, the edit tab is
  // hidden, and the focus goes to the grid when it shows, else to frFiltro.
  virtual void PageControl1Change();

protected:
  // Enter runs BotaoAlteraClick.
  void DBGrid1KeyDown(int key, Qt::KeyboardModifiers modifiers) override;

  // What a descendant's FormActivate does once the program is open: a shown list goes back to the
  // list tab and is searched again; otherwise the edit tab is hidden and frFiltro takes the focus.
  void ActivateList();
  // The start of a descendant's BotaoAlteraClick: false (nothing done) while the grid is hidden; else
  // the edit tab is shown and frNumero takes the integer `keyField` of the current row.
  bool BeginAlteration(const std::string& keyField);
  // A descendant's BotaoCancelaClick: back to the list, searched again, with the row whose `keyField`
  // is frNumero current again (else the first row).
  void CancelToList(const std::string& keyField);
};

} // namespace quendor
