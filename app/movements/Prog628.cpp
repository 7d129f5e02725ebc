/*
 * Returns lent kits through two tables that are kept in step: KitBlock's MemTable3 has the kits
 * and MemTable1 their items, tied by the kit number. The list comes from the shared kit block,
 * whose button and double click are rewired here to mark a return.
 */
#include "app/movements/Prog628.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog620.h"
#include "app/movements/item_list.h"

namespace quendor {

QUENDOR_REGISTER_FORM("EMP_EmprestimoDevolucaoKit", Tab, TForm628);

TForm628::TForm628(QWidget* parent) : TLoanReturnForm(parent, true) {
  setObjectName("Form628");
  setWindowTitle(QString::fromUtf8("Devolução dos Empréstimos - Por Kit"));
  CreateReturnHeader(true);
  KitBlock = CreateLoanKitBlock(this, GroupBox1, MemTable1, true);
  // Only the list of the block serves here: its button and double click mark a return.
  for (QWidget* input : std::initializer_list<QWidget*>{KitBlock->frNumKit, KitBlock->frNomeKit,
                                                        KitBlock->frQtdKit, KitBlock->BotaoAdicionaKit}) {
    input->hide();
    // The label is looked up by its input's object name and may not exist, so a null result is
    // passed over.
    if (auto* label = KitBlock->findChild<QWidget*>("Label_" + input->objectName()))
      label->hide();
  }
  QPushButton* mark = KitBlock->BotaoExcluiMaterial;
  mark->setText(QString::fromUtf8("Devolução"));
  mark->setToolTip("Devolve o kit selecionado");
  // The block's own handlers have to go before the new ones are connected, or one click would run
  // both the block's action and the return.
  disconnect(mark, &QPushButton::clicked, KitBlock, nullptr);
  disconnect(KitBlock->DBGrid2, &QAbstractItemView::doubleClicked, KitBlock, nullptr);
  connect(mark, &QPushButton::clicked, this, [this] { BotaoExcluiMaterialClick(); });
  connect(KitBlock->DBGrid2, &QAbstractItemView::doubleClicked, this, [this] { BotaoExcluiMaterialClick(); });
  SetLoanNote(true);
}

void TForm628::BotaoAlteraClick() {
  if (OpenKitLoan(true, KitBlock->MemTable3))
    ShowLoanHeader();
}

void TForm628::BotaoExcluiMaterialClick() {
  platform::TMemTable& kits = KitBlock->MemTable3;
  if (!ConfirmReturn(kits, QString::fromUtf8("Confirma a devolução do kit ?")))
    return;
  const int kit = kits.FieldByName(kMemNumKit).AsInteger();
  // Items are matched by kit number: with items of kits 5, 5 and 8 and kit 5 current, the first
  // two are marked and the last stays out.
  for (MemTable1.First(); !MemTable1.Eof(); MemTable1.Next())
    if (MemTable1.FieldByName(kMemNumKit).AsInteger() == kit)
      MarkReturned(MemTable1);
  MarkReturned(kits);
}

} // namespace quendor
