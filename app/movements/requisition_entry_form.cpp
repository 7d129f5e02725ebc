#include "app/movements/requisition_entry_form.h"

#include "app/core/data_module.h"
#include "app/movements/Prog396.h"
#include "app/movements/requisition_header.h"

namespace quendor {

TRequisitionEntryForm::TRequisitionEntryForm(QWidget* parent, TEntryKey key) : TEntryFormBase(parent) {
  CreateHeader();
  CreateItemGroup(RequisitionItemOptions(key));
  // The cost is shown, never typed: the unit value of a requested item is the material's cost.
  ShowRequisitionCostOnly(frMaterial, frUNIDADE, frValor, frTotal, frQtd);
  SetNote([](QWidget* owner) { return std::make_unique<TForm396>(owner); }, "frNumRequis");
  BotaoCancelaClick();
}

TRequisitionEntryForm::TRequisitionEntryForm(QWidget* parent, const TKitBlockOptions& kits)
    : TEntryFormBase(parent) {
  CreateHeader();
  KitBlock = new TKitBlock(this, GroupBox1, MemTable1, kits);
  GroupBox1->layout()->addWidget(KitBlock);
  BotaoCancelaClick();
}

void TRequisitionEntryForm::CreateHeader() {
  const TRequisitionHeaderInputs inputs =
      CreateRequisitionHeader(HeaderGrid, GroupBox1, CreateDateInput(), DataSourceT16, "frNumFunc",
                              QString::fromUtf8("Nome do Funcionário"));
  frNumFunc = inputs.Employee;
  frObs = inputs.frObs;
}

void TRequisitionEntryForm::ActivateHeader() {
  DM().PreencheDBlookup("IncluiFuncionario");
  DataSourceT16.SetDataSet(&DM().LookUpFunc_Inc());
}

bool TRequisitionEntryForm::ValidateItem(int material) {
  TModelT19_SAID& model = objController.OBJ_MODEL;
  model.T20_NUMMATERIAL = material;
  model.T20_QTD = frQtd->Value();
  model.T20_VALOR = frValor->Value();
  if (objController.Validar(TContrT19_SAID::kDetalhe))
    return true;
  // The value is display only: a material without cost is refused where the user stands.
  const int focus = objController.MSG_FOCO;
  Refuse(objController.MSG_MENSAGEM, focus == TContrT19_SAID::kFocoValor ? nullptr : ItemFocus(focus));
  return false;
}

void TRequisitionEntryForm::BotaoOKClick() {
  // A kit requisition is saved without kits too, as a header alone.
  if (KitBlock == nullptr && MemTable1.RecordCount() == 0) {
    Refuse(QString::fromUtf8("É necessário incluir pelos menos um item à requisição."), KeyInput);
    return;
  }
  TModelT19_SAID& model = objController.OBJ_MODEL;
  model.T19_NUMSAIDA = 0;
  model.T19_NUMCC = -1;
  model.T19_DATAREQUIS = frData->Date().toString("dd/MM/yyyy");
  model.T19_NUMFUNC = ComboKey(frNumFunc);
  model.T19_OBS1 = frObs->text();
  model.T19_OBS2.clear();
  model.T19_SAIDA = false;
  // With the cost centre -1 and no document number, in practice only a missing employee is refused.
  SaveDocument(
      objController, {{TContrT19_SAID::kFocoData, frData}, {TContrT19_SAID::kFocoNumFunc, frNumFunc}},
      [this] { return objController.Gravar(MemTable1); }, model.T19_NUMSAIDA);
}

void TRequisitionEntryForm::BotaoCancelaClick() {
  frNumFunc->SetKeyValue(platform::TDBLookupComboBox::kNoKey);
  frObs->clear();
  TEntryFormBase::BotaoCancelaClick();
  if (KitBlock != nullptr)
    KitBlock->Clear();
  frData->setFocus();
}

} // namespace quendor
