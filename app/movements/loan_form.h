#pragma once

// TLoanForm<TBase>: what the loan tabs share on top of an item-block form (the entry tabs on
// TEntryFormBase, the alteration, kit and return tabs on TAlterationFormBase): the loan controller,
// the header (date, the employee look-up over DataSourceT16, two observation lines of 40 characters),
// the header's employee look-up on activation, the model filled from the header, and, for the tabs
// that add single items, the stock check (a warning below the minimum when the settings ask for it,
// the refusal of a quantity the balance cannot cover) and the item check. UI thread only.

#include "app/core/data_module.h"
#include "app/movements/Prog670.h"
#include "app/movements/Prog672.h"
#include "app/movements/item_list.h"
#include "app/movements/loan_controller.h"
#include "app/movements/loan_items.h"
#include "app/registers/labelled_input.h"
#include "platform/data/data_source.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/text_edit.h"

namespace quendor {

// Which employees the header offers: live, active ones for a new loan, every live one (deactivated
// included) for a stored loan.
enum class TLoanEmployees { Active, All };

template <class TBase> class TLoanForm : public TBase {
public:
  platform::TDBLookupComboBox* frNumFunc = nullptr;
  platform::TTextEdit* frObs1 = nullptr;
  platform::TTextEdit* frObs2 = nullptr;
  platform::TDataSource DataSourceT16;

  TContrT21_EMPR objController;

protected:
  using TBase::TBase;

  // Builds the header in HeaderGrid: frData (today), frNumFunc "Funcionário", frObs1 "Observações"
  // (upper case with `obs1Upper`) and frObs2.
  void CreateLoanHeader(TLoanEmployees employees, bool obs1Upper = false) {
    Employees_ = employees;
    QGridLayout* grid = this->HeaderGrid;
    QWidget* group = this->GroupBox1;
    Labelled(grid, this->CreateDateInput(), "Data", 0, 0);
    frNumFunc = Labelled(grid, new platform::TDBLookupComboBox(group, "frNumFunc"),
                         QString::fromUtf8("Funcionário"), 1, 0, 2);
    frNumFunc->SetListSource(&DataSourceT16);
    frNumFunc->SetKeyField("T16_NUMFUNC");
    frNumFunc->SetListField("T16_FUNCIONARIO");
    frObs1 = Labelled(grid, new platform::TTextEdit(group, "frObs1", 40, obs1Upper),
                      QString::fromUtf8("Observações"), 2, 0, 2);
    frObs2 = new platform::TTextEdit(group, "frObs2", 40);
    grid->addWidget(frObs2, 6, 0, 1, 2);
  }

  // The item group of the tabs of single items: a loan's captions, no values, the key, the buttons and
  // the inputs shown of `options`; with `returnColumn` DBGrid2 also shows the return date.
  void CreateLoanItemGroup(TEntryItemOptions options, bool returnColumn) {
    options.GroupCaption = QString::fromUtf8(" Itens que compõem o empréstimo ");
    options.NameColumnTitle = QString::fromUtf8("Itens que compõem este empréstimo");
    options.DuplicateText = QString::fromUtf8("Este item já foi adicionado a este empréstimo.");
    options.ShowValue = false;
    this->CreateItemGroup(options);
    if (returnColumn)
      this->DBGrid2->SetColumns({{kMemNumMaterial, "No.Item", {}},
                                 {kMemMaterial, options.NameColumnTitle, {}},
                                 {kMemQtd, "Qtd.", {}},
                                 {kMemDevolucao, QString::fromUtf8("Devolução"), {}}});
  }

  // The note shown after a save: the loan note TForm670, or the kit loan note TForm672 with `kits`.
  void SetLoanNote(bool kits) {
    if (kits)
      this->SetNote([](QWidget* parent) { return std::unique_ptr<QDialog>(new TForm672(parent)); },
                    "frNumEmprest");
    else
      this->SetNote([](QWidget* parent) { return std::unique_ptr<QDialog>(new TForm670(parent)); },
                    "frNumEmprest");
  }

  // OK of an alteration tab (alteration base only): the header into the model of the loan on the edit
  // page, Validar("ALTERAÇÃO") and Gravar with the item list; then the message, the note and the list.
  void SaveStoredLoan() {
    FillLoanModel(this->DocumentNumber());
    this->SaveChange(
        objController,
        {{TContrT21_EMPR::kFocoData, this->frData}, {TContrT21_EMPR::kFocoFuncionario, frNumFunc}},
        [this] { return objController.Gravar(this->MemTable1); });
  }

  // No employee chosen, both observations empty.
  void ClearLoanHeader() {
    frNumFunc->SetKeyValue(platform::TDBLookupComboBox::kNoKey);
    frObs1->clear();
    frObs2->clear();
  }

  // The header of the list's current loan (alteration base only): observations, date and employee.
  void ShowStoredHeader() {
    frObs1->setText(this->RowText("T21_Obs1"));
    frObs2->setText(this->RowText("T21_Obs2"));
    this->frData->SetDate(this->RowDate("T21_Data"));
    frNumFunc->SetKeyValue(this->RowInteger("T21_NumFunc"));
  }

  // The start of a kit tab's BotaoAlteraClick (alteration base only): OpenDocument with the loan's kit
  // items into MemTable1, then its kits into `kits` (`outOnly`: only the rows still out). A kit list that
  // fails to load or holds too many rows is refused as OpenDocument refuses: the message, both lists
  // emptied, back to the list, false.
  bool OpenKitLoan(bool outOnly, platform::TMemTable& kits) {
    if (!this->OpenDocument(LoanKitItemsStatement(outOnly)))
      return false;
    QString refusal;
    try {
      if (!this->LoadRows(LoanKitsStatement(outOnly), kits))
        refusal = TBase::kTooManyItems;
    } catch (const std::exception& error) {
      refusal = DatabaseAccessMessage(error);
    }
    if (refusal.isEmpty())
      return true;
    this->ClearItems();
    kits.EmptyTable();
    DM().MyMessage(refusal, "OK", platform::TDialogType::Error, this);
    this->TForm942::BotaoCancelaClick();
    return false;
  }

  void ActivateHeader() override {
    const bool all = Employees_ == TLoanEmployees::All;
    DM().PreencheDBlookup(all ? "AlteraFuncionario" : "IncluiFuncionario");
    DataSourceT16.SetDataSet(all ? &DM().LookUpFunc_Alt() : &DM().LookUpFunc_Inc());
  }

  // The header into the controller's model, for loan `number` (0: a new one).
  void FillLoanModel(int number) {
    TModelT21_EMPR& model = objController.OBJ_MODEL;
    model.T21_NUMEMPREST = number;
    model.T21_DATA = this->frData->Date();
    model.T21_NUMFUNC = this->ComboKey(frNumFunc);
    model.T21_OBS1 = frObs1->text();
    model.T21_OBS2 = frObs2->text();
  }

  bool CheckItemStock() override {
    // Both read the stored balance shown, not less the quantities already listed (a material is listed
    // once).
    const double left = this->frSaldo->Value() - this->frQtd->Value();
    if (DM().vAvisoEstMin && this->vEstoqMinimo > 0 && left < this->vEstoqMinimo)
      DM().MyMessage(
          QString::fromUtf8("Com este empréstimo, este material ficará com saldo abaixo do estoque mínimo."),
          "OK", platform::TDialogType::Information, this);
    if (left < 0) {
      DM().MyMessage(QString::fromUtf8("Não existe saldo em estoque para realizar este empréstimo."), "OK",
                     platform::TDialogType::Confirmation, this);
      this->KeyInput->setFocus();
      return false;
    }
    return true;
  }

  bool ValidateItem(int material) override {
    TModelT21_EMPR& model = objController.OBJ_MODEL;
    model.T22_NUMMATERIAL = material;
    model.T22_QTD = this->frQtd->Value();
    if (objController.Validar(TContrT21_EMPR::kDetalhe))
      return true;
    // The material's input is the key input of every kind here, bar code and original number included.
    this->Refuse(objController.MSG_MENSAGEM, objController.MSG_FOCO == TContrT21_EMPR::kFocoMaterial
                                                 ? this->KeyInput
                                                 : this->ItemFocus(objController.MSG_FOCO));
    return false;
  }

private:
  TLoanEmployees Employees_ = TLoanEmployees::Active;
};

} // namespace quendor
