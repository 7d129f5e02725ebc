#pragma once

// TForm560, "Movimentação do Material": the movements of a period material by material. With
// "Incluir saldo anterior" (CheckBox3) and one material it starts with the material's balance before
// the period, in a row of the report's own data ("Saldo Anterior", dated the day before), and prints
// "Total Geral:", the balance at the end of the period. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm560 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm560(QWidget* parent = nullptr);

  // The balance of material `vNumMaterial` before `vData`: its live receipts minus its live issues
  // (loans do not count), of an active material only while "Incluir itens desativados" is unticked.
  // Runs on TDM.Query0; engine failures reach the caller.
  double SelecionaSaldoAnterior(int vNumMaterial, qorvan::TDateTime vData);

  // The material's box names the number required while the opening balance is asked for.
  void CheckBox3Click();
};

} // namespace quendor
