/*
 * Turns a stored purchase order or goods receipt back into editable inputs and writes the result
 * over the stored document. The Receipt_ flag, fixed at construction, picks the texts, the header
 * inputs, the date column and the printout. Control runs from the search list through
 * BotaoAlteraClick, which fills the header and the items, to BotaoOKClick, which copies the inputs
 * into objController.OBJ_MODEL and hands the item list to Gravar. ValidateItem borrows the same
 * model for a single item, so OK fills the header fields afresh before saving.
 */
#include "app/movements/receipt_alteration_form.h"

#include "app/core/data_module.h"
#include "app/core/register_text.h"
#include "app/movements/Prog315.h"
#include "app/movements/Prog386.h"
#include "app/movements/item_list.h"
#include "app/registers/labelled_input.h"

namespace quendor {

namespace receipt_alteration_form {

// What tells an order's change from a receipt's: its texts.
struct TKindTexts {
  const char* GroupCaption;
  const char* NameColumnTitle;
  const char* AddCaption;
  const char* RemoveQuestion;
  const char* DuplicateText;
  const char* EmptyListText;
};

const TKindTexts kOrder{" Itens que compõem o pedido",
                        "Itens que compõem este pedido",
                        "Adicionar item ao pedido",
                        "Confirma a exclusão do item neste pedido ?",
                        "Este item já foi adicionado a esta pedido.",
                        "É necessário incluir pelos menos um item ao pedido de compra."};
const TKindTexts kReceipt{" Itens que compõem a entrada ",
                          "Itens que compõem esta entrada",
                          "Adicionar item",
                          "Confirma a exclusão do item nesta entrada ?",
                          "Este item já foi adicionado a esta entrada.",
                          "É necessário incluir pelos menos um à nota de entrada."};

// The texts are UTF-8 bytes in plain char strings, so callers pass them through QString::fromUtf8
// before showing them.
const TKindTexts& Texts(bool receipt) {
  return receipt ? kReceipt : kOrder;
}

} // namespace receipt_alteration_form

TReceiptAlterationForm::TReceiptAlterationForm(QWidget* parent, bool receipt)
    : TAlterationFormBase(parent, "T17_NumEntrada"),
      Search(*this, receipt ? kReceiptAlterationSearch : kOrderAlterationSearch), Receipt_(receipt) {
  // The header in its tab order: an order's observation first, a receipt's note number first and its
  // observation last.
  frObs = new platform::TTextEdit(GroupBox1, "frObs", 40, true);
  auto* date = CreateDateInput();
  frNumFornec = new platform::TDBLookupComboBox(GroupBox1, "frNumFornec");
  frNumFornec->SetListSource(&DataSourceT08);
  frNumFornec->SetKeyField("T08_NUMFORNEC");
  frNumFornec->SetListField("T08_FORNECEDOR");
  // Counts the grid rows as they are used, so neither kind leaves a gap: a receipt has note 0,
  // date 1, supplier 2, observation 3; an order has observation 0, date 1, supplier 2.
  int row = 0;
  if (receipt) {
    frNF = Labelled(HeaderGrid, new platform::TTextEdit(GroupBox1, "frNF", 40, true), "Doc. de Compra", row++,
                    0);
    // Qt's default tab order follows creation, and frNF is created after the date and the
    // supplier, so it has to be put ahead of the date explicitly.
    QWidget::setTabOrder(frNF, date);
  } else {
    Labelled(HeaderGrid, frObs, QString::fromUtf8("Observações"), row++, 0, 2);
    QWidget::setTabOrder(frObs, date);
  }
  Labelled(HeaderGrid, date, "Data", row++, 0);
  Labelled(HeaderGrid, frNumFornec, "Fornecedor", row++, 0, 2);
  QWidget::setTabOrder(date, frNumFornec);
  if (receipt) {
    Labelled(HeaderGrid, frObs, QString::fromUtf8("Observações"), row++, 0, 2);
    QWidget::setTabOrder(frNumFornec, frObs);
  }
  const receipt_alteration_form::TKindTexts& texts = receipt_alteration_form::Texts(receipt);
  CreateItemGroup({.Key = TEntryKey::Number,
                   .GroupCaption = QString::fromUtf8(texts.GroupCaption),
                   .NameColumnTitle = QString::fromUtf8(texts.NameColumnTitle),
                   .AddCaption = QString::fromUtf8(texts.AddCaption),
                   .RemoveQuestion = QString::fromUtf8(texts.RemoveQuestion),
                   .DuplicateText = QString::fromUtf8(texts.DuplicateText),
                   .ShowBalance = receipt});
  if (receipt)
    SetNote([](QWidget* owner) -> std::unique_ptr<QDialog> { return std::make_unique<TForm315>(owner); },
            "frNumEntrada");
  else
    SetNote([](QWidget* owner) -> std::unique_ptr<QDialog> { return std::make_unique<TForm386>(owner); },
            "frNumPedido");
}

void TReceiptAlterationForm::ActivateHeader() {
  // The lookup is loaded before it is attached, so the combo box has its suppliers when
  // BotaoAlteraClick sets the key.
  DM().PreencheDBlookup("AlteraFornec");
  DataSourceT08.SetDataSet(&DM().LookupFornec_Alt());
}

void TReceiptAlterationForm::BotaoFiltrarClick() {
  PageControl1->setCurrentWidget(TabSheet1);
  Search.Filter();
}

void TReceiptAlterationForm::BotaoAlteraClick() {
  // The aliases give the stored columns the MEM_ names of the item list, and the join with
  // T04_MATE supplies the material's name. When the document does not open, the header inputs keep
  // what they held.
  if (!OpenDocument(
          {"Select T18_NumMaterial  as MEM_NumMaterial, ", "       T18_Qtd          as MEM_Qtd        , ",
           "       T18_Valor        as MEM_Valor      , ", "       T18_Total        as MEM_Total      , ",
           "       T04_NomeMaterial as MEM_Material     ", "From   T18_ENT2, T04_MATE", "Where ",
           "T18_NumMaterial = T04_NumMaterial and ", "T18_NumEntrada  = :P0    ",
           "Order by T04_NomeMaterial"}))
    return;
  frObs->setText(RowText("T17_Obs1"));
  // The two kinds keep their date in different columns; BotaoOKClick writes it back by the same
  // split.
  frData->SetDate(RowDate(Receipt_ ? "T17_Data" : "T17_DataPedido"));
  frNumFornec->SetKeyValue(RowInteger("T17_NumFornec"));
  if (frNF != nullptr)
    frNF->setText(RowText("T17_NF"));
  frData->setFocus();
}

bool TReceiptAlterationForm::ValidateItem(int material) {
  // The callback fills just the item fields of the model; header values left there play no part in
  // the item check.
  return CheckItem(objController, [&] {
    TModelT17_ENTR& model = objController.OBJ_MODEL;
    model.T18_NUMMATERIAL = material;
    model.T18_QTD = frQtd->Value();
    model.T18_VALOR = frValor->Value();
  });
}

void TReceiptAlterationForm::BotaoOKClick() {
  // Tested before the model is touched, because Gravar would otherwise delete the stored items and
  // put nothing in their place.
  if (MemTable1.IsEmpty()) {
    Refuse(QString::fromUtf8(receipt_alteration_form::Texts(Receipt_).EmptyListText), frNumMaterial);
    return;
  }
  TModelT17_ENTR& model = objController.OBJ_MODEL;
  // A number other than 0 is what makes Gravar change the stored document instead of inserting a
  // new one.
  model.T17_NUMENTRADA = DocumentNumber();
  model.T17_NUMFORNEC = ComboKey(frNumFornec);
  model.T17_OBS1 = frObs->text();
  // A change rewrites every header column: an order loses any note number, a receipt its order date
  // (it is then no longer offered for undoing its conversion) and its second observation.
  model.T17_OBS2.clear();
  model.T17_ENTRADA = Receipt_;
  if (Receipt_) {
    model.T17_NF = frNF->text();
    model.T17_DATA = frData->Date();
    model.T17_DATAPEDIDO.clear();
  } else {
    // With a blank note the duplicate test answers false at once, so an order never gets
    // kFocoNota, whose input frNF is null on this tab.
    model.T17_NF.clear();
    // An order keeps its date as text; T17_DATA, which the header check reads, stays today.
    model.T17_DATA = QDate::currentDate();
    // OrderDate in the controller parses this exact format, so both must change together: 5 March
    // 2024 travels as "05/03/2024".
    model.T17_DATAPEDIDO = frData->Date().toString("dd/MM/yyyy");
  }
  // The pairs translate MSG_FOCO into the input to focus. The false given to Gravar keeps the
  // materials' costs as they are.
  SaveChange(objController,
             {{TContrT17_ENTR::kFocoData, frData},
              {TContrT17_ENTR::kFocoFornecedor, frNumFornec},
              {TContrT17_ENTR::kFocoNota, frNF}},
             [this] { return objController.Gravar(MemTable1, false); });
}

} // namespace quendor
