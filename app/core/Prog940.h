#pragma once

// TForm940, "Modelo de Cadastramento": the template of the inclusion screens. A descendant puts its
// input fields into GroupBox1, which stays centred in Panel2 and grows with its width, and replaces
// BotaoOKClick (validate and save), BotaoCancelaClick (reset the fields) and FormActivate (clear, load its
// look-up lists) with its own. The buttons sit in Panel1 at the bottom; Esc closes the form, which frees it.
// UI thread only.

#include "app/core/tab_form_template.h"

#include <QFrame>
#include <QGroupBox>
#include <QPushButton>

namespace quendor {

class TForm940 : public TTabFormTemplate {
  Q_OBJECT
public:
  explicit TForm940(QWidget* parent = nullptr);

  QFrame* Panel2;
  QGroupBox* GroupBox1;
  QFrame* Panel1;
  QPushButton* BotaoOK;
  QPushButton* BotaoCancela;
  QPushButton* BotaoFechar;

  // Nothing here: the descendant's validate and save, and reset of the fields.
  virtual void BotaoOKClick() {}
  virtual void BotaoCancelaClick() {}
};

} // namespace quendor
