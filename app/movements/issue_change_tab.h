#pragma once

// TIssueChangeTab<TBase>: what the two issue alteration tabs share on top of their alteration base
// (single items on TAlterationFormBase, kits on TKitAlterationForm): the issue controller, the issue
// header over every live cost centre and employee (deactivated ones included, so a stored issue shows
// what it has), the header of the stored issue shown from the list's current row, and the save of the
// change. UI thread only.

#include "app/movements/issue_controller.h"
#include "app/movements/issue_header.h"
#include "platform/data/data_source.h"

namespace quendor {

template <class TBase> class TIssueChangeTab : public TBase {
public:
  platform::TTextEdit* frNF = nullptr;
  platform::TDBLookupComboBox* frNumCC = nullptr;
  platform::TDBLookupComboBox* frNumFunc = nullptr;
  platform::TTextEdit* frObs = nullptr;
  platform::TDataSource DataSourceT07;
  platform::TDataSource DataSourceT16;

  TContrT19_SAID objController;

  // The model from the header; a change writes the second observation and the requisition date empty,
  // so an issue converted from a requisition is one no longer. Then the save of the change, refused
  // when the stored items are no longer those the tab loaded.
  void BotaoOKClick() override {
    TModelT19_SAID& model = objController.OBJ_MODEL;
    model.T19_NF = frNF->text();
    model.T19_NUMSAIDA = this->DocumentNumber();
    model.T19_DATA = this->frData->Date();
    model.T19_NUMCC = this->ComboKey(frNumCC);
    model.T19_NUMFUNC = this->ComboKey(frNumFunc);
    model.T19_OBS1 = frObs->text();
    model.T19_OBS2.clear();
    model.T19_DATAREQUIS.clear();
    model.T19_SAIDA = true;
    this->SaveChange(objController,
                     {{TContrT19_SAID::kFocoData, this->frData},
                      {TContrT19_SAID::kFocoNumCC, frNumCC},
                      {TContrT19_SAID::kFocoNumFunc, frNumFunc},
                      {TContrT19_SAID::kFocoNF, frNF}},
                     [this] { return objController.Gravar(this->MemTable1, this->LoadedItems()); });
  }

protected:
  using TBase::TBase;

  // Builds the header in HeaderGrid, the date beside frNF.
  void CreateHeader() {
    const TIssueHeaderInputs header = CreateIssueHeader(
        this->HeaderGrid, this->GroupBox1, this->CreateDateInput(), DataSourceT07, DataSourceT16);
    frNF = header.frNF;
    frNumCC = header.frNumCC;
    frNumFunc = header.frNumFunc;
    frObs = header.frObs;
  }

  void ActivateHeader() override { AttachIssueLookups(DataSourceT07, DataSourceT16, true); }

  // The header of the issue opened from the list's current row; the focus to the date.
  void ShowStoredHeader() {
    frObs->setText(this->RowText("T19_Obs1"));
    this->frData->SetDate(this->RowDate("T19_Data"));
    frNumCC->SetKeyValue(this->RowInteger("T19_NumCC"));
    frNumFunc->SetKeyValue(this->RowInteger("T19_NumFunc"));
    frNF->setText(this->RowText("T19_NF"));
    this->frData->setFocus();
  }
};

} // namespace quendor
