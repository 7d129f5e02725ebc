/*
 * Runs the steps around a document entry: formats on activation, and note and reset after a save.
 */
#include "app/movements/entry_form_base.h"

#include "app/core/data_module.h"

namespace quendor {

TEntryFormBase::TEntryFormBase(QWidget* parent) : TItemBlockForm<TForm940>(parent) {
}

void TEntryFormBase::FormActivate() {
  if (!DM().vProgramaAberto)
    return;
  ApplySettingsFormats();
  ActivateHeader();
}

void TEntryFormBase::BotaoCancelaClick() {
  ClearItems();
}

void TEntryFormBase::FinishSave(const QString& message, int number) {
  DM().MyMessage(message, "OK", platform::TDialogType::Information, this);
  // The note comes before the reset, while the form still shows the saved document.
  ShowNote(number);
  BotaoCancelaClick();
}

} // namespace quendor
