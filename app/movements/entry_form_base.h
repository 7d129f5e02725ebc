#pragma once

// TEntryFormBase: the entry tabs of the stock documents (orders, receipts, requisitions, issues,
// loans) on the inclusion template TForm940 with the shared item block (item_block_form.h). A family's
// form builds its header inputs in HeaderGrid (the date through CreateDateInput), then the item group
// through CreateItemGroup, and supplies its checks and its save; on top of the item block this base
// adds the number formats on activation, the empty list on Cancel, and after a save the success
// message, the document's printed note shown modally with the new number, and the reset.
//
// UI thread only; widgets are children of the form.

#include "app/movements/item_block_form.h"

namespace quendor {

class TEntryFormBase : public TItemBlockForm<TForm940> {
  Q_OBJECT
public:
  // Only while the program is open: the number formats of the settings, then ActivateHeader.
  void FormActivate() override;
  // Empties the item list. A family's Cancel clears its header, calls this and sets the focus.
  void BotaoCancelaClick() override;

protected:
  explicit TEntryFormBase(QWidget* parent);

  // After a successful Gravar: `message` (information), the note with `number`, then BotaoCancelaClick
  // as the family overrides it.
  void FinishSave(const QString& message, int number);

  // The save of a new document once the family has filled its controller's model: Validar("INCLUSÃO")
  // (a refusal shows MSG_MENSAGEM and focuses the input `focus` gives for MSG_FOCO), then `gravar`
  // (the controller's Gravar; a failure shows MSG_MENSAGEM and keeps everything), then FinishSave with
  // `number`, the model's number field, read after the save.
  template <class TController>
  void SaveDocument(TController& controller, std::initializer_list<TFocusCode> focus,
                    const std::function<bool()>& gravar, const int& number) {
    if (ValidateAndWrite(controller, TController::kInclusao, focus, gravar))
      FinishSave(controller.MSG_MENSAGEM, number);
  }
};

} // namespace quendor
