#include "app/movements/Prog602.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog670.h"
#include "app/movements/item_list.h"
#include "app/movements/loan_items.h"

namespace quendor {

QUENDOR_REGISTER_FORM("EMP_Emprestimo_Alt", Tab, TForm602);

namespace {

// The refusal of removing an item that came back.
const char* const kLoanItemReturned = "Este item já foi devolvido e por isso não pode ser mais excluído.";

} // namespace

TForm602::TForm602(QWidget* parent)
    : TLoanForm<TAlterationFormBase>(parent, "T21_NumEmprest"), Search(*this, {}) {
  setObjectName("Form602");
  setWindowTitle(QString::fromUtf8("Alteração de Empréstimos"));
  CreateLoanHeader(TLoanEmployees::All);
  CreateItemGroup({.Key = TEntryKey::Number,
                   .GroupCaption = QString::fromUtf8(" Itens que compõem o empréstimo "),
                   .NameColumnTitle = QString::fromUtf8("Itens que compõem este empréstimo"),
                   .DuplicateText = QString::fromUtf8("Este item já foi adicionado a este empréstimo."),
                   .ShowBalance = true,
                   .ShowValue = false});
  DBGrid2->SetColumns({{kMemNumMaterial, "No.Item", {}},
                       {kMemMaterial, QString::fromUtf8("Itens que compõem este empréstimo"), {}},
                       {kMemQtd, "Qtd.", {}},
                       {kMemDevolucao, QString::fromUtf8("Devolução"), {}}});
  SetNote([](QWidget* parent) { return std::unique_ptr<QDialog>(new TForm670(parent)); }, "frNumEmprest");
}

void TForm602::BotaoFiltrarClick() {
  PageControl1->setCurrentWidget(TabSheet1);
  Search.Filter();
}

void TForm602::BotaoAlteraClick() {
  if (!OpenDocument(LoanItemsStatement(false)))
    return;
  ShowStoredHeader();
  frData->setFocus();
}

void TForm602::BotaoOKClick() {
  FillLoanModel(DocumentNumber());
  SaveChange(objController,
             {{TContrT21_EMPR::kFocoData, frData}, {TContrT21_EMPR::kFocoFuncionario, frNumFunc}},
             [this] { return objController.Gravar(MemTable1); });
}

void TForm602::BotaoExcluiMaterialClick() {
  if (MemTable1.Active() && !MemTable1.Eof() && !MemTable1.FieldByName(kMemDevolucao).IsNull()) {
    Refuse(QString::fromUtf8(kLoanItemReturned), frNumMaterial);
    return;
  }
  TLoanForm<TAlterationFormBase>::BotaoExcluiMaterialClick();
}

} // namespace quendor
