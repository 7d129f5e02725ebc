#include "app/movements/loan_entry_form.h"

#include "app/core/data_module.h"
#include "app/movements/Prog670.h"
#include "app/registers/labelled_input.h"
#include "platform/ui/exit_hook.h"

namespace quendor {
namespace {

const char* const kLoanBelowMinimum =
    "Com este empréstimo, este material ficará com saldo abaixo do estoque mínimo.";
const char* const kNoBalance = "Não existe saldo em estoque para realizar este empréstimo.";

} // namespace

TLoanEntryForm::TLoanEntryForm(QWidget* parent, TEntryKey key, const QString& removeCaption)
    : TEntryFormBase(parent) {
  Labelled(HeaderGrid, CreateDateInput(), "Data", 0, 0);
  frNumFunc = Labelled(HeaderGrid, new platform::TDBLookupComboBox(GroupBox1, "frNumFunc"),
                       QString::fromUtf8("Funcionário"), 1, 0, 2);
  frNumFunc->SetListSource(&DataSourceT16);
  frNumFunc->SetKeyField("T16_NUMFUNC");
  frNumFunc->SetListField("T16_FUNCIONARIO");
  frObs1 = Labelled(HeaderGrid, new platform::TTextEdit(GroupBox1, "frObs1", 40),
                    QString::fromUtf8("Observações"), 2, 0, 2);
  frObs2 = new platform::TTextEdit(GroupBox1, "frObs2", 40);
  HeaderGrid->addWidget(frObs2, 6, 0, 1, 2);
  CreateItemGroup({.Key = key,
                   .GroupCaption = QString::fromUtf8(" Itens que compõem o empréstimo "),
                   .NameColumnTitle = QString::fromUtf8("Itens que compõem este empréstimo"),
                   .RemoveCaption = removeCaption,
                   .DuplicateText = QString::fromUtf8("Este item já foi adicionado a este empréstimo."),
                   // No refusal of a blank code of its own: the item check refuses material 0.
                   .BlankKeyText = QString(),
                   .ShowBalance = true,
                   .ShowValue = false});
  SetNote([](QWidget* parent) { return std::unique_ptr<QDialog>(new TForm670(parent)); }, "frNumEmprest");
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

void TLoanEntryForm::ActivateHeader() {
  DM().PreencheDBlookup("IncluiFuncionario");
  DataSourceT16.SetDataSet(&DM().LookUpFunc_Inc());
}

void TLoanEntryForm::BotaoCancelaClick() {
  frNumFunc->SetKeyValue(platform::TDBLookupComboBox::kNoKey);
  frObs1->clear();
  frObs2->clear();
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

bool TLoanEntryForm::CheckItemStock() {
  // Both read the stored balance shown, not less the quantities already listed (a material is listed
  // once).
  const double left = frSaldo->Value() - frQtd->Value();
  if (DM().vAvisoEstMin && vEstoqMinimo > 0 && left < vEstoqMinimo)
    DM().MyMessage(QString::fromUtf8(kLoanBelowMinimum), "OK", platform::TDialogType::Information, this);
  if (left < 0) {
    DM().MyMessage(QString::fromUtf8(kNoBalance), "OK", platform::TDialogType::Confirmation, this);
    KeyInput->setFocus();
    return false;
  }
  return true;
}

bool TLoanEntryForm::ValidateItem(int material) {
  TModelT21_EMPR& model = objController.OBJ_MODEL;
  model.T22_NUMMATERIAL = material;
  model.T22_QTD = frQtd->Value();
  if (objController.Validar(TContrT21_EMPR::kDetalhe))
    return true;
  // The material's input is the key input of every kind here, bar code and original number included.
  Refuse(objController.MSG_MENSAGEM, objController.MSG_FOCO == TContrT21_EMPR::kFocoMaterial
                                         ? KeyInput
                                         : ItemFocus(objController.MSG_FOCO));
  return false;
}

void TLoanEntryForm::BotaoOKClick() {
  TModelT21_EMPR& model = objController.OBJ_MODEL;
  model.T21_NUMEMPREST = 0;
  model.T21_DATA = frData->Date();
  model.T21_NUMFUNC = ComboKey(frNumFunc);
  model.T21_OBS1 = frObs1->text();
  model.T21_OBS2 = frObs2->text();
  SaveDocument(
      objController, {{TContrT21_EMPR::kFocoData, frData}, {TContrT21_EMPR::kFocoFuncionario, frNumFunc}},
      [this] { return objController.Gravar(MemTable1); }, model.T21_NUMEMPREST);
}

} // namespace quendor
