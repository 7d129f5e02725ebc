/*
 * Opens a stored kit document in two steps, the item rows and then the kit list drawn from the
 * same stored rows, and cancels if the second fails. CreateKitBlock must run first, since opening
 * and cancelling both use KitBlock.
 */
#include "app/movements/kit_alteration_form.h"

namespace quendor {

void TKitAlterationForm::CreateKitBlock(const TKitBlockOptions& options) {
  KitBlock = new TKitBlock(this, GroupBox1, MemTable1, options);
  GroupBox1->layout()->addWidget(KitBlock);
}

bool TKitAlterationForm::OpenKitDocument() {
  if (!OpenDocument(
          {"Select T20_NumMaterial as MEM_NumMaterial, T20_Qtd as MEM_Qtd, T20_Valor as MEM_Valor, ",
           "       T20_Total as MEM_Total, T20_NumKit as MEM_NumKit, T20_QtdKit as MEM_QtdKit ",
           "From   T20_SAI2     ", "Where ", "T20_NumSaida = :P0  ", "Order by T20_NumKit "}))
    return false;
  // Distinct folds a kit's material rows together: 2 units of a kit with three materials are three
  // rows but one line here.
  if (LoadRows({"Select Distinct T20_NumKit  as MEM_NumKit  , ",
                "                T11_NomeKit as MEM_NomeKit , ",
                "                T20_QtdKit  as MEM_QtdKit    ", "From   T20_SAI2, T11_KIT1 ", "Where ",
                "T20_NumSaida = :P0 and    ", "T20_NumkIT   = T11_NumKit ", "Order by T11_NomeKit      "},
               KitBlock->MemTable3))
    return true;
  Refuse(kTooManyItems, nullptr);
  // The item rows are already loaded by now, so leaving goes through the full cancel, which also
  // clears a partly filled kit list.
  BotaoCancelaClick();
  return false;
}

void TKitAlterationForm::BotaoCancelaClick() {
  KitBlock->Clear();
  TAlterationFormBase::BotaoCancelaClick();
}

} // namespace quendor
