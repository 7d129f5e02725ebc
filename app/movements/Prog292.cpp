#include "app/movements/Prog292.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/movements/Prog372.h"
#include "app/movements/issue_header.h"

namespace quendor {

QUENDOR_REGISTER_FORM("SAI_SaidaPorKit_Alt", Tab, TForm292);

TForm292::TForm292(QWidget* parent)
    : TKitAlterationForm(parent, "T19_NumSaida"), Search(*this, kIssueKitAlterationSearch) {
  setObjectName("Form292");
  setWindowTitle(QString::fromUtf8("Alteração de Saídas - Por Kit"));
  const TIssueHeaderInputs header =
      CreateIssueHeader(HeaderGrid, GroupBox1, CreateDateInput(), DataSourceT07, DataSourceT16);
  frNF = header.frNF;
  frNumCC = header.frNumCC;
  frNumFunc = header.frNumFunc;
  frObs = header.frObs;
  CreateKitBlock({.KitColumnTitle = QString::fromUtf8("Kits que compõem esta saída"),
                  .GroupCaption = QString::fromUtf8(" Kits que compõem a saída")});
  SetNote([](QWidget* owner) -> std::unique_ptr<QDialog> { return std::make_unique<TForm372>(owner); },
          "frNumSaida");
}

void TForm292::ActivateHeader() {
  DM().PreencheDBlookup("AlteraCC");
  DataSourceT07.SetDataSet(&DM().LookupCC_Alt());
  DM().PreencheDBlookup("AlteraFuncionario");
  DataSourceT16.SetDataSet(&DM().LookUpFunc_Alt());
}

void TForm292::BotaoFiltrarClick() {
  PageControl1->setCurrentWidget(TabSheet1);
  Search.Filter();
}

void TForm292::BotaoAlteraClick() {
  if (!OpenKitDocument())
    return;
  frObs->setText(RowText("T19_Obs1"));
  frData->SetDate(RowDate("T19_Data"));
  frNumCC->SetKeyValue(RowInteger("T19_NumCC"));
  frNumFunc->SetKeyValue(RowInteger("T19_NumFunc"));
  frNF->setText(RowText("T19_NF"));
  frData->setFocus();
}

void TForm292::BotaoOKClick() {
  TModelT19_SAID& model = objController.OBJ_MODEL;
  model.T19_NF = frNF->text();
  model.T19_NUMSAIDA = DocumentNumber();
  model.T19_DATA = frData->Date();
  model.T19_NUMCC = ComboKey(frNumCC);
  model.T19_NUMFUNC = ComboKey(frNumFunc);
  model.T19_OBS1 = frObs->text();
  model.T19_OBS2.clear();
  model.T19_DATAREQUIS.clear();
  model.T19_SAIDA = true;
  SaveChange(objController,
             {{TContrT19_SAID::kFocoData, frData},
              {TContrT19_SAID::kFocoNumCC, frNumCC},
              {TContrT19_SAID::kFocoNumFunc, frNumFunc},
              {TContrT19_SAID::kFocoNF, frNF}},
             [this] { return objController.Gravar(MemTable1, LoadedItems()); });
}

} // namespace quendor
