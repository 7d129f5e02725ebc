#pragma once

// TForm602, "Alteração de Empréstimos": the live loans holding an item lent by itself, found by number
// or employee; the chosen one opens with every item, out or returned. Its date, employee, observations
// and the items still out are changed and saved through TContrT21_EMPR, which gives back the items
// still out and lends the list again; a returned item shows its date, cannot be removed and stays as
// it is. After a save the loan's note opens and the list returns on the same loan. UI thread only.

#include "app/movements/alteration_form_base.h"
#include "app/movements/loan_form.h"
#include "app/movements/loan_search.h"

namespace quendor {

class TForm602 : public TLoanForm<TAlterationFormBase> {
  Q_OBJECT
public:
  explicit TForm602(QWidget* parent = nullptr);

  TLoanSearch Search;

  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { Search.Click(); }
  // Opens the current loan with all its items; the focus to frData.
  void BotaoAlteraClick() override;
  // Validates the header and saves the change; on success the message, the note and the list.
  void BotaoOKClick() override;
  // A returned item is refused; another is removed after the question.
  void BotaoExcluiMaterialClick() override;
};

} // namespace quendor
