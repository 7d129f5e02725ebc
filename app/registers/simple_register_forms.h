#pragma once

// The three tab forms of a simple register, written once and driven by the register's description
// (simple_register.h): inclusion (a name), alteration (a filtered list, then name and deactivation) and
// exclusion (a filtered list and a confirmed soft delete). They gather input, call the register's
// controller and show its MSG_MENSAGEM; lists run on the data module's Query2. The named forms
// (TForm100, TForm102, ...) are these with their register. UI thread only.

#include "app/core/Prog940.h"
#include "app/core/Prog942.h"
#include "app/core/Prog944.h"
#include "app/registers/simple_register.h"

#include <QCheckBox>
#include <QLabel>

namespace quendor {

class TSimpleInclusionForm : public TForm940 {
  Q_OBJECT
public:
  TSimpleInclusionForm(const TSimpleRegister& reg, QWidget* parent);

  QLabel* Label1;
  platform::TTextEdit* frNome;

  // Validates and saves the typed name; after a save the form is empty again for the next one.
  void BotaoOKClick() override;
  // Empties frNome and focuses it.
  void BotaoCancelaClick() override;

private:
  const TSimpleRegister& Register_;
};

class TSimpleAlterationForm : public TForm942 {
  Q_OBJECT
public:
  TSimpleAlterationForm(const TSimpleRegister& reg, QWidget* parent);

  QLabel* Label2;
  platform::TTextEdit* frNome;
  QCheckBox* frDesativado;

  // Back to the list; a list already shown is searched again, so a tab brought back shows fresh rows.
  void FormActivate() override;
  // Lists the live rows whose name contains the filter, keeping the current row when it is still there.
  void BotaoFiltrarClick() override;
  // Loads the current row into the edit tab (only while the list shows).
  void BotaoAlteraClick() override;
  void DBGrid1DblClick() override { BotaoAlteraClick(); }
  // Back to the refreshed list, on the row that was being changed (else the first one).
  void BotaoCancelaClick() override;
  // Validates and saves the edited row, then returns to the list.
  void BotaoOKClick() override;

private:
  const TSimpleRegister& Register_;
};

class TSimpleExclusionForm : public TForm944 {
  Q_OBJECT
public:
  TSimpleExclusionForm(const TSimpleRegister& reg, QWidget* parent);

  // A list already shown is searched again; otherwise the filter takes the focus.
  void FormActivate() override;
  // Lists the live rows whose name contains the filter, keeping the current row when it is still there.
  void BotaoFiltrarClick() override;
  // Asks, then soft-deletes the current row and searches again; the outcome is always shown.
  void BotaoExcluiClick() override;
  void DBGrid1DblClick() override { BotaoExcluiClick(); }

private:
  const TSimpleRegister& Register_;
};

} // namespace quendor
