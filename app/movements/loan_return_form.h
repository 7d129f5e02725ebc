#pragma once

// TLoanReturnForm: the loan return tabs (TForm626 by item, TForm628 by kit) on the alteration base.
// The list offers the live loans with an item (or a kit item) still out; a loan opens with only its
// rows still out, its date and employee shown read-only and its observations editable. The user marks
// the rows that came back (the return date is always today; a mark is never taken back, Cancel drops
// them all); OK stores the observations and returns the marked rows through TContrT21_EMPR::Devolver,
// which credits each row once, then the loan's note opens and the list returns on the same loan while
// it still has items out. UI thread only.

#include "app/movements/alteration_form_base.h"
#include "app/movements/loan_form.h"
#include "app/movements/loan_search.h"

namespace quendor {

class TLoanReturnForm : public TLoanForm<TAlterationFormBase> {
  Q_OBJECT
public:
  TLoanSearch Search;

  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { Search.Click(); }
  // Stores the observations and returns the marked rows; on success the message, the note and the
  // list; on failure the message, and the marks stay.
  void BotaoOKClick() override;

protected:
  // `kits`: the loans holding a kit item still out, else an item lent by itself.
  TLoanReturnForm(QWidget* parent, bool kits);

  // The header: frData and frNumFunc shown disabled, the observations editable (the first in upper
  // case with `obs1Upper`).
  void CreateReturnHeader(bool obs1Upper);
  // The end of BotaoAlteraClick once the lists are loaded: the header from the list's current loan,
  // the focus to frObs1.
  void ShowLoanHeader();
  // The start of a mark on `list`'s current row: a row already marked sends the focus to frObs1;
  // otherwise, when the list has a current row, `question` is asked. True on Yes.
  bool ConfirmReturn(platform::TMemTable& list, const QString& question);
  // Dates `list`'s current row today; a failure leaves it as it was.
  static void MarkReturned(platform::TMemTable& list);
};

} // namespace quendor
