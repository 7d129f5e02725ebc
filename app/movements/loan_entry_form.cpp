#include "app/movements/loan_entry_form.h"

#include "app/core/data_module.h"
#include "platform/ui/exit_hook.h"

namespace quendor {

TLoanEntryForm::TLoanEntryForm(QWidget* parent, TEntryKey key, const QString& removeCaption)
    : TLoanForm<TEntryFormBase>(parent) {
  CreateLoanHeader(TLoanEmployees::Active);
  // No refusal of a blank code of its own: the item check refuses material 0.
  CreateLoanItemGroup({.Key = key, .RemoveCaption = removeCaption}, false);
  SetLoanNote(false);
  if (key != TEntryKey::Number) {
    // The base's search handler gives way to PickMaterial, which runs it and then treats a search
    // closed with no choice as loans do.
    disconnect(KeyInput, &platform::TButtonEdit::ButtonClick, this, nullptr);
    connect(KeyInput, &platform::TButtonEdit::ButtonClick, this, [this] { PickMaterial(); });
    // Runs after the base's look-up, only when it found the material: a code look-up gives no
    // minimum stock, so the warning follows only a material picked in the search dialog.
    platform::AddExitHandler(KeyInput, [this] {
      if (!KeyInput->IsEmpty())
        vEstoqMinimo = 0;
      return true;
    });
  }
  BotaoCancelaClick();
}

void TLoanEntryForm::BotaoCancelaClick() {
  ClearLoanHeader();
  TEntryFormBase::BotaoCancelaClick();
  frData->setFocus();
}

void TLoanEntryForm::PickMaterial() {
  const QString code = KeyInput->text();
  frNumMaterialButtonClick();
  // A choice moves the focus on to the quantity; with none the key input keeps it.
  if (focusWidget() == frQtd)
    return;
  KeyInput->setText(code);
  frNumMaterial->clear();
}

void TLoanEntryForm::BotaoOKClick() {
  FillLoanModel(0);
  TModelT21_EMPR& model = objController.OBJ_MODEL;
  SaveDocument(
      objController, {{TContrT21_EMPR::kFocoData, frData}, {TContrT21_EMPR::kFocoFuncionario, frNumFunc}},
      [this] { return objController.Gravar(MemTable1); }, model.T21_NUMEMPREST);
}

} // namespace quendor
