#include "app/movements/issue_entry_form.h"

#include "app/core/data_module.h"
#include "app/movements/Prog370.h"
#include "app/registers/labelled_input.h"

namespace quendor {
namespace {

const char* const kBelowMinimum = "Com esta saída, este material ficará com saldo abaixo do estoque mínimo.";
const char* const kNegative = "Com esta saída, este material ficará com saldo negativo.\rDeseja prosseguir ?";

} // namespace

TIssueEntryForm::TIssueEntryForm(QWidget* parent, TEntryKey key) : TEntryFormBase(parent) {
  CreateHeader();
  CreateItemGroup({.Key = key,
                   .GroupCaption = QString::fromUtf8(" Itens que compõem a saída"),
                   .NameColumnTitle = QString::fromUtf8("Itens que compõem esta saída"),
                   .DuplicateText = QString::fromUtf8("Este item já foi adicionado a esta saída."),
                   .BlankKeyText = BlankKeyRefusal(key)});
  SetNote([](QWidget* owner) -> std::unique_ptr<QDialog> { return std::make_unique<TForm370>(owner); },
          "frNumSaida");
  BotaoCancelaClick();
}

TIssueEntryForm::TIssueEntryForm(QWidget* parent, const TKitBlockOptions& kits) : TEntryFormBase(parent) {
  CreateHeader();
  KitBlock = new TKitBlock(this, GroupBox1, MemTable1, kits);
  GroupBox1->layout()->addWidget(KitBlock);
  BotaoCancelaClick();
}

void TIssueEntryForm::CreateHeader() {
  frNF = Labelled(HeaderGrid, new platform::TTextEdit(GroupBox1, "frNF", 40, true),
                  QString::fromUtf8("Doc. de Saída"), 0, 0);
  Labelled(HeaderGrid, CreateDateInput(), "Data", 0, 1);
  frNumCC =
      Labelled(HeaderGrid, new platform::TDBLookupComboBox(GroupBox1, "frNumCC"), "Centro de Custo", 1, 0, 2);
  frNumCC->SetListSource(&DataSourceT07);
  frNumCC->SetKeyField("T07_NUMCC");
  frNumCC->SetListField("T07_CENTROCUSTO");
  frNumFunc = Labelled(HeaderGrid, new platform::TDBLookupComboBox(GroupBox1, "frNumFunc"),
                       QString::fromUtf8("Funcionário"), 2, 0, 2);
  frNumFunc->SetListSource(&DataSourceT16);
  frNumFunc->SetKeyField("T16_NUMFUNC");
  frNumFunc->SetListField("T16_FUNCIONARIO");
  frObs = Labelled(HeaderGrid, new platform::TTextEdit(GroupBox1, "frObs", 40, true),
                   QString::fromUtf8("Observações"), 3, 0, 2);
}

void TIssueEntryForm::ActivateHeader() {
  DM().PreencheDBlookup("IncluiCC");
  DataSourceT07.SetDataSet(&DM().LookupCC_Inc());
  DM().PreencheDBlookup("IncluiFuncionario");
  DataSourceT16.SetDataSet(&DM().LookUpFunc_Inc());
}

void TIssueEntryForm::BotaoCancelaClick() {
  frNumCC->SetKeyValue(platform::TDBLookupComboBox::kNoKey);
  frNumFunc->SetKeyValue(platform::TDBLookupComboBox::kNoKey);
  frObs->clear();
  frNF->clear();
  TEntryFormBase::BotaoCancelaClick();
  if (KitBlock != nullptr)
    KitBlock->Clear();
  frNF->setFocus();
}

bool TIssueEntryForm::CheckItemStock() {
  // Both read the stored balance shown, not less the quantities already listed.
  const double left = frSaldo->Value() - frQtd->Value();
  if (DM().vAvisoEstMin && vEstoqMinimo > 0 && left < vEstoqMinimo)
    DM().MyMessage(QString::fromUtf8(kBelowMinimum), "OK", platform::TDialogType::Information, this);
  if (left < 0 && DM().MyMessage(QString::fromUtf8(kNegative), "YesNo", platform::TDialogType::Confirmation,
                                 this) != platform::kResultYes) {
    KeyInput->setFocus();
    return false;
  }
  return true;
}

bool TIssueEntryForm::ValidateItem(int material) {
  TModelT19_SAID& model = objController.OBJ_MODEL;
  model.T20_NUMMATERIAL = material;
  model.T20_QTD = frQtd->Value();
  model.T20_VALOR = frValor->Value();
  if (objController.Validar(TContrT19_SAID::kDetalhe))
    return true;
  Refuse(objController.MSG_MENSAGEM, ItemFocus(objController.MSG_FOCO));
  return false;
}

void TIssueEntryForm::BotaoOKClick() {
  TModelT19_SAID& model = objController.OBJ_MODEL;
  model.T19_NUMSAIDA = 0;
  model.T19_DATA = frData->Date();
  model.T19_NUMCC = ComboKey(frNumCC);
  model.T19_NUMFUNC = ComboKey(frNumFunc);
  model.T19_OBS1 = frObs->text();
  model.T19_NF = frNF->text();
  model.T19_SAIDA = true;
  SaveDocument(
      objController,
      {{TContrT19_SAID::kFocoData, frData},
       {TContrT19_SAID::kFocoNumCC, frNumCC},
       {TContrT19_SAID::kFocoNumFunc, frNumFunc},
       {TContrT19_SAID::kFocoNF, frNF}},
      [this] { return objController.Gravar(MemTable1); }, model.T19_NUMSAIDA);
}

} // namespace quendor
