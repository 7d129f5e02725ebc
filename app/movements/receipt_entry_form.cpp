/*
 * Collects a new purchase order or goods receipt and saves it through objController. The
 * constructor builds the header, the item group and, for a receipt, the cost check box, then
 * clears the form by BotaoCancelaClick. ValidateItem checks an item through the controller's
 * model, and BotaoOKClick fills the header fields of that same model before Gravar writes it with
 * the items of MemTable1. Inputs that belong to receipts stay null on an order, so shared code
 * tests them before use.
 */
#include "app/movements/receipt_entry_form.h"

#include "app/core/data_module.h"
#include "app/core/register_text.h"
#include "app/movements/Prog315.h"
#include "app/movements/Prog386.h"
#include "app/movements/item_list.h"
#include "app/registers/labelled_input.h"

#include <QLayout>
#include <initializer_list>

namespace quendor {
namespace {

// What tells an order's entry from a receipt's: its texts.
struct TKindTexts {
  const char* GroupCaption;
  const char* NameColumnTitle;
  const char* AddCaption;
  const char* RemoveQuestion;
  const char* DuplicateText;
  const char* EmptyListText;
};

const TKindTexts kOrderTexts{" Itens que compõem o pedido",
                             "Itens que compõem este pedido",
                             "Adicionar item ao pedido",
                             "Confirma a exclusão do item neste pedido ?",
                             "Este item já foi adicionado a este pedido.",
                             "É necessário incluir pelos menos um item ao pedido de compra."};
const TKindTexts kReceiptTexts{" Itens que compõem a entrada ",
                               "Itens que compõem esta entrada",
                               "Adicionar item",
                               "Confirma a exclusão do item nesta entrada ?",
                               "Este item já foi adicionado a esta entrada.",
                               "É necessário incluir pelos menos um item à nota de entrada."};

// Used by the constructor and again by BotaoOKClick, so the refusal of an empty list matches the
// kind the form was built for.
const TKindTexts& KindTexts(bool receipt) {
  return receipt ? kReceiptTexts : kOrderTexts;
}

// The refusal of a blank code that only an order gives before the item check; a receipt's item check
// refuses the material number 0 that a blank code leaves.
QString BlankKeyText(bool receipt, TEntryKey key) {
  return receipt ? QString() : BlankKeyRefusal(key);
}

} // namespace

TReceiptEntryForm::TReceiptEntryForm(QWidget* parent, bool receipt, TEntryKey key)
    : TEntryFormBase(parent), Receipt_(receipt) {
  // Numbers the grid rows as they are filled: a receipt has its note in row 0 and the date in row
  // 1, while an order starts with the date in row 0.
  int row = 0;
  if (receipt)
    frNF = Labelled(HeaderGrid, new platform::TTextEdit(GroupBox1, "frNF", 40, true), "Doc. de Compra", row++,
                    0);
  Labelled(HeaderGrid, CreateDateInput(), "Data", row++, 0);
  frNumFornec = Labelled(HeaderGrid, new platform::TDBLookupComboBox(GroupBox1, "frNumFornec"), "Fornecedor",
                         row++, 0, 2);
  frNumFornec->SetListSource(&DataSourceT08);
  frNumFornec->SetKeyField("T08_NUMFORNEC");
  frNumFornec->SetListField("T08_FORNECEDOR");
  frObs = Labelled(HeaderGrid, new platform::TTextEdit(GroupBox1, "frObs", 40, true),
                   QString::fromUtf8("Observações"), row++, 0, 2);
  const TKindTexts& texts = KindTexts(receipt);
  // The caller's key decides how materials are entered, by number or by code; balances are shown
  // for receipts, the kind that moves stock.
  CreateItemGroup({.Key = key,
                   .GroupCaption = QString::fromUtf8(texts.GroupCaption),
                   .NameColumnTitle = QString::fromUtf8(texts.NameColumnTitle),
                   .AddCaption = QString::fromUtf8(texts.AddCaption),
                   .RemoveQuestion = QString::fromUtf8(texts.RemoveQuestion),
                   .DuplicateText = QString::fromUtf8(texts.DuplicateText),
                   .BlankKeyText = BlankKeyText(receipt, key),
                   .ShowBalance = receipt});
  if (receipt) {
    // After the item group in tab order, as it is created after it.
    CheckBox1 =
        new QCheckBox(QString::fromUtf8("Alterar valor de custo no cadastro de materiais"), GroupBox1);
    CheckBox1->setObjectName("CheckBox1");
    // Added to the layout last, so it stands below the item group.
    GroupBox1->layout()->addWidget(CheckBox1);
    SetNote([](QWidget* form) { return std::make_unique<TForm315>(form); }, "frNumEntrada");
  } else {
    SetNote([](QWidget* form) { return std::make_unique<TForm386>(form); }, "frNumPedido");
  }
  // Must stay last, since it clears inputs created above. A virtual call inside a constructor runs
  // this class's version, not an override in a derived form.
  BotaoCancelaClick();
}

void TReceiptEntryForm::ActivateHeader() {
  // Loads the supplier list for new documents, which is a different lookup from the one the
  // alteration form uses.
  DM().PreencheDBlookup("IncluiFornec");
  DataSourceT08.SetDataSet(&DM().LookupFornec_Inc());
}

void TReceiptEntryForm::BotaoCancelaClick() {
  // The supplier is unset through kNoKey, the combo box's own mark for no choice, so a new
  // document does not inherit the previous supplier.
  frNumFornec->SetKeyValue(platform::TDBLookupComboBox::kNoKey);
  frObs->clear();
  if (frNF != nullptr)
    frNF->clear();
  // The base part runs before the focus is set, so the first header input of the kind keeps the
  // focus whatever the base does with it.
  TEntryFormBase::BotaoCancelaClick();
  if (frNF != nullptr)
    frNF->setFocus();
  else
    frData->setFocus();
}

bool TReceiptEntryForm::ValidateItem(int material) {
  // The item fields share the model with the header; writing them here leaves the header values
  // alone.
  TModelT17_ENTR& model = objController.OBJ_MODEL;
  model.T18_NUMMATERIAL = material;
  model.T18_QTD = frQtd->Value();
  model.T18_VALOR = frValor->Value();
  if (objController.Validar(TContrT17_ENTR::kDetalhe))
    return true;
  // Here a missing material sends the focus to the key input, whichever it is.
  const int focus = objController.MSG_FOCO;
  // Other failures go through ItemFocus, which turns the controller's number into an input.
  Refuse(objController.MSG_MENSAGEM, focus == TContrT17_ENTR::kFocoMaterial ? KeyInput : ItemFocus(focus));
  return false;
}

void TReceiptEntryForm::BotaoOKClick() {
  // Checked before the header, so an empty list is reported first even when date or supplier is
  // missing too.
  if (MemTable1.IsEmpty()) {
    Refuse(QString::fromUtf8(KindTexts(Receipt_).EmptyListText), KeyInput);
    return;
  }
  TModelT17_ENTR& model = objController.OBJ_MODEL;
  // Needed on each save: Gravar leaves the new number in the model, and without this reset a
  // second document would be written over the first one as a change.
  model.T17_NUMENTRADA = 0;
  model.T17_NUMFORNEC = ComboKey(frNumFornec);
  model.T17_OBS1 = frObs->text();
  model.T17_OBS2.clear();
  // Decides in Gravar whether the items are posted to stock.
  model.T17_ENTRADA = Receipt_;
  if (Receipt_) {
    model.T17_DATA = frData->Date();
    model.T17_NF = frNF->text();
    // A receipt entered directly has no order date, so DesfazConversao will not accept it as a
    // converted order.
    model.T17_DATAPEDIDO.clear();
  } else {
    // An order keeps its date as text; T17_DATA, which the header check reads, stays the day the form
    // was opened.
    model.T17_DATAPEDIDO = frData->Date().toString("dd/MM/yyyy");
  }
  // The pairs tie the controller's focus numbers to the inputs. The check box is read when the
  // callback runs; on an order it is null, which counts as unticked, so costs stay as they are.
  SaveDocument(
      objController,
      {{TContrT17_ENTR::kFocoData, frData},
       {TContrT17_ENTR::kFocoFornecedor, frNumFornec},
       {TContrT17_ENTR::kFocoNota, frNF}},
      [this] { return objController.Gravar(MemTable1, CheckBox1 != nullptr && CheckBox1->isChecked()); },
      model.T17_NUMENTRADA);
}

} // namespace quendor
