#pragma once

// The supplier's nineteen inputs as the inclusion and alteration windows show them in their GroupBox1:
// two pages of PageControl2, "Principal" (TabSheet3: name, company data, CNPJ, phones) and "Endereço"
// (TabSheet4: address, e-mail, site, notes), and, on the alteration window, the deactivation flag. What
// those windows do with them: reset, fill from a listed row, fill a controller's model, and focus the
// input a refusal names. The widgets are children of the box; the object is owned by the window. UI
// thread only.

#include "app/registers/supplier_model.h"
#include "platform/ui/text_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTabWidget>

namespace platform {
class TDataSet;
}

namespace quendor {

class TSupplierFields {
public:
  // `deactivation`: the alteration window's frDesativado.
  TSupplierFields(QGroupBox* box, bool deactivation);

  QTabWidget* PageControl2;
  QWidget* TabSheet3;
  QWidget* TabSheet4;
  platform::TTextEdit* frNome;
  platform::TTextEdit* frRazaoSocial;
  platform::TTextEdit* frContato;
  platform::TTextEdit* frCNPJ;
  platform::TTextEdit* frInscricao;
  platform::TTextEdit* frTelefone1;
  platform::TTextEdit* frTelefone2;
  platform::TTextEdit* frFax;
  platform::TTextEdit* frEndereco;
  platform::TTextEdit* frBairro;
  platform::TTextEdit* frCidade;
  QComboBox* frEstado;
  platform::TTextEdit* frCEP;
  platform::TTextEdit* frPontoRefer;
  platform::TTextEdit* frInternet;
  platform::TTextEdit* frSite;
  platform::TTextEdit* frObs1;
  platform::TTextEdit* frObs2;
  QCheckBox* frDesativado = nullptr;

  // The items of frEstado, the empty one first.
  static const QStringList& States();

  // Every text empty, the empty state chosen, page "Principal" shown and frNome focused.
  void Clear();
  // Every input from the current row of a supplier list (Select * From T08_FORN); a state that is not
  // among the items shows none. Page "Principal" shown, frNome focused.
  void LoadRow(platform::TDataSet& row);
  // `model` from every input (the state as frEstado's text; the flag when the window has it).
  void Fill(TModelT08_FORN& model) const;
  // Page "Principal" shown and the input of a refused validation's MSG_FOCO focused (1 the name, 2 the
  // CNPJ); other codes focus nothing.
  void FocusFor(int foco);
};

} // namespace quendor
