/*
 * Changes a stored requisition that has not been converted. The search fills the list page,
 * BotaoAlteraClick loads the chosen document into the edit page, items are checked one by one as
 * they are entered, and BotaoOKClick copies the header into the controller's model and saves it
 * with the item table. The same controller serves both the item checks and the save.
 */
#include "app/movements/Prog252.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/movements/Prog396.h"
#include "app/movements/issue_header.h"
#include "app/movements/requisition_header.h"

namespace quendor {

QUENDOR_REGISTER_FORM("REQ_Requisicao_Alt", Tab, TForm252);

TForm252::TForm252(QWidget* parent)
    : TAlterationFormBase(parent, "T19_NumSaida"), Search(*this, kRequisitionAlterationSearch) {
  setObjectName("Form252");
  setWindowTitle(QString::fromUtf8("Alteração de Requisições"));
  const TRequisitionHeaderInputs header =
      CreateRequisitionHeader(HeaderGrid, GroupBox1, CreateDateInput(), DataSourceT16, "frNumFornec",
                              QString::fromUtf8("Nome do Funcionário"));
  frNumFornec = header.Employee;
  frObs = header.frObs;
  CreateItemGroup(RequisitionItemOptions(TEntryKey::Number));
  ShowRequisitionCostOnly(frMaterial, frUNIDADE, frValor, frTotal, frQtd);
  // The note is given as a factory, so no dialog is built until one is wanted.
  SetNote([](QWidget* owner) -> std::unique_ptr<QDialog> { return std::make_unique<TForm396>(owner); },
          "frNumRequis");
}

void TForm252::ActivateHeader() {
  DM().PreencheDBlookup("AlteraFuncionario");
  DataSourceT16.SetDataSet(&DM().LookUpFunc_Alt());
}

void TForm252::BotaoFiltrarClick() {
  // A search started from the edit page must bring the list page back, where its results show.
  PageControl1->setCurrentWidget(TabSheet1);
  Search.Filter();
}

void TForm252::BotaoAlteraClick() {
  // The header inputs are filled only once the items have opened; on failure they keep what they
  // held.
  if (!OpenDocument(
          {"Select T20_NumMaterial  as MEM_NumMaterial, ", "       T20_Qtd          as MEM_Qtd        , ",
           "       T20_Valor        as MEM_Valor      , ", "       T20_Total        as MEM_Total      , ",
           "       T04_NomeMaterial as MEM_Material   , ", "       T20_NumKit       as MEM_NumKit     , ",
           "       T20_QtdKit       as MEM_QtdKit       ", "From   T20_SAI2, T04_MATE", "Where ",
           "T20_NumMaterial = T04_NumMaterial and ", "T20_NumSaida  = :P0    ", "Order by T04_NomeMaterial"}))
    return;
  frObs->setText(RowText("T19_Obs1"));
  frData->SetDate(RowDate("T19_DataRequis"));
  frNumFornec->SetKeyValue(RowInteger("T19_NumFunc"));
  frData->setFocus();
}

bool TForm252::ValidateItem(int material) {
  // The value is display only (disabled): a material without cost is refused where the user stands.
  return CheckItem(objController, [&] {
    SetIssueItem(objController.OBJ_MODEL, material, frQtd->Value(), frValor->Value());
  });
}

void TForm252::BotaoOKClick() {
  // Checked before the model is touched, so an empty list never reaches the save.
  if (MemTable1.RecordCount() == 0) {
    Refuse(QString::fromUtf8("É necessário incluir pelos menos um item à requisição."), frNumMaterial);
    return;
  }
  TModelT19_SAID& model = objController.OBJ_MODEL;
  model.T19_NUMSAIDA = DocumentNumber();
  // The form has no input for this field, so it gets a fixed value.
  model.T19_NUMCC = -1;
  // The date travels as text: 5 March 2024 becomes "05/03/2024", and an invalid date becomes an
  // empty string.
  model.T19_DATAREQUIS = frData->Date().toString("dd/MM/yyyy");
  model.T19_NUMFUNC = ComboKey(frNumFornec);
  model.T19_OBS1 = frObs->text();
  model.T19_OBS2.clear();
  // False keeps the document a requisition; the requisition searches select on this value.
  model.T19_SAIDA = false;
  // The pairs link the controller's focus codes to the inputs they concern; the lambda lets
  // SaveChange decide when Gravar runs.
  SaveChange(objController,
             {{TContrT19_SAID::kFocoData, frData}, {TContrT19_SAID::kFocoNumFunc, frNumFornec}},
             [this] { return objController.Gravar(MemTable1); });
}

} // namespace quendor
