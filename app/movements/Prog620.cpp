/*
 * Builds the kit loan entry tab and the kit block it shares with the alteration tab. The block
 * fills MemTable1 with the exploded items, and OK passes that table to the controller.
 */
#include "app/movements/Prog620.h"

#include "app/core/form_registry.h"

#include <QLayout>

namespace quendor {

QUENDOR_REGISTER_FORM("EMP_EmprestimoPorKit_Inc", Tab, TForm620);

// The group must already have a layout. Adding the block to it makes the group its Qt parent, so
// callers must not delete it.
TKitBlock* CreateLoanKitBlock(TAppForm* form, QWidget* group, platform::TMemTable& items, bool returns) {
  auto* block = new TKitBlock(form, group, items,
                              {.KitColumnTitle = QString::fromUtf8("Kits que compõem este empréstimo"),
                               .ItemValues = false,
                               .ReturnColumn = returns});
  group->layout()->addWidget(block);
  return block;
}

TForm620::TForm620(QWidget* parent) : TLoanForm<TEntryFormBase>(parent) {
  setObjectName("Form620");
  setWindowTitle(QString::fromUtf8("Inclusão de Empréstimos - Por Kit"));
  CreateLoanHeader(TLoanEmployees::Active);
  KitBlock = CreateLoanKitBlock(this, GroupBox1, MemTable1, false);
  SetLoanNote(true);
  // Starts the form in the state a cancel leaves. It must come last, since it uses the header
  // fields and KitBlock.
  BotaoCancelaClick();
}

void TForm620::BotaoCancelaClick() {
  ClearLoanHeader();
  KitBlock->Clear();
  frData->setFocus();
}

void TForm620::BotaoOKClick() {
  FillLoanModel(0);
  SaveDocument(
      objController, {{TContrT21_EMPR::kFocoData, frData}, {TContrT21_EMPR::kFocoFuncionario, frNumFunc}},
      [this] { return objController.Gravar(MemTable1); }, objController.OBJ_MODEL.T21_NUMEMPREST);
}

} // namespace quendor
