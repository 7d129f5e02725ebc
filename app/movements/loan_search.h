#pragma once

// The loan search of the loan alteration, deletion, kit alteration and return tabs: the key
// RadioGroup1 (" Pesquisar por: ", "No. Emprést." or "Funcionário", the latter first) added to the
// template's filter row, the grid's columns, and the search itself on the data module's Query2, loaded
// through the form's LoadClientDS with the current loan kept. The tabs differ only in which loans they
// list, given as a TLoanSearchKind. UI thread only.

#include <QString>

namespace quendor {

class TListFormTemplate;
class TRadioGroup;

// Which loans a tab lists. Every search lists live loans (no deletion date) only.
struct TLoanSearchKind {
  // Every live loan, also one without items or whose employee row is missing (the deletion tab);
  // the other fields are then not read.
  bool AllLoans = false;
  // Loans holding an item lent as part of a kit (T22_NumKit > 0), else one lent by itself.
  bool KitItems = false;
  // That item must still be out (T22_Devolucao is null): the return tabs.
  bool ItemsOut = false;
  // The title of the number column.
  QString NumberTitle = QString::fromUtf8("No. Empr.");
  // Label1 for the key "No. Emprést.".
  QString NumberPrompt = QString::fromUtf8("Filtro: Informe o No. Empréstimo");
};

class TLoanSearch {
public:
  // The key of a search by loan number and by employee name.
  static constexpr int kPorNumero = 0;
  static constexpr int kPorFuncionario = 1;

  // Adds the key to `form`'s filter row (the employee chosen, its prompt shown), sets the grid's
  // columns and binds the key's click to Click.
  TLoanSearch(TListFormTemplate& form, TLoanSearchKind kind);

  TRadioGroup* RadioGroup1;

  // RadioGroup1Click: the prompt of the key chosen; frFiltro takes the focus.
  void Click();
  // BotaoFiltrarClick's search: the grid hidden, the loans of the kind whose number is the filter's
  // integer (0 for a text that is none) or whose employee's name contains the filter text, through
  // LoadClientDS (which shows the grid or the notice, and a failure's message).
  void Filter();

private:
  TListFormTemplate& Form_;
  TLoanSearchKind Kind_;
};

} // namespace quendor
