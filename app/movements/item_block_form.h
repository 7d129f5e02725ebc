#pragma once

// TItemBlockForm<TTemplate>: the item block of the stock documents' tabs (orders, receipts,
// requisitions, issues, loans), on top of a tab template that offers the edit group GroupBox1: the
// inclusion template TForm940 (new documents, TEntryFormBase) and the alteration template TForm942
// (stored documents, TAlterationFormBase). One implementation serves both:
//
// - the header grid HeaderGrid in GroupBox1 and the date input with its exit check (an empty date
//   becomes today; a future one asks);
// - the key input that names a material (by number, bar code or original number) with its search
//   button and F3 (TForm126), and the look-up on leaving it (TContrT04_MATE::PesquisarNumMaterial,
//   PesquisarCodBarras, PesquisarNumOriginal) that fills name, value, total, balance, unit and, by
//   number, the minimum stock;
// - the item inputs, the line total on leaving quantity or value, the item list MemTable1
//   (item_list.h) in DBGrid2 with the sum of the line totals in the Total column's header;
// - adding an item (blank code refused, the family's stock check, the family's item check, the
//   duplicate refusal, the row appended, the inputs cleared) and removing the current one;
// - the number formats of the settings, the save's Validar/Gravar steps with the refusal focus, and
//   the document's printed note shown modally with the activation handler paused.
//
// A family whose items are not single materials (kits, returns) hides the single-item inputs through
// TEntryItemOptions::ShowItemInputs and places its own block in ItemGrid (layout rows 4 to 7 are free,
// above DBGrid2) or in GroupBox1's column. Every message goes through DM().MyMessage with the form as
// owner. UI thread only; widgets are children of the form.

#include "app/core/Prog940.h"
#include "app/core/Prog942.h"
#include "app/registers/material_model.h"
#include "platform/data/data_source.h"
#include "platform/data/mem_table.h"
#include "platform/ui/button_edit.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/text_edit.h"

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <functional>
#include <initializer_list>
#include <memory>

namespace quendor {

// How the user names the material of an item.
enum class TEntryKey {
  Number,  // frNumMaterial is the key input
  BarCode, // frCodBarra, "Código de Barras", 13 characters; frNumMaterial shows the number found
  Original // frNumOriginal, "No. Orig. Fabric.", 20 characters; likewise
};

// What a family's item group looks like and says. Every member has its initialiser, so that a family
// designating only some of them initialises the others knowingly.
struct TEntryItemOptions {
  TEntryKey Key = TEntryKey::Number;
  // The item group's caption, e.g. " Itens que compõem a saída".
  QString GroupCaption{};
  // The title of DBGrid2's name column, e.g. "Itens que compõem esta saída".
  QString NameColumnTitle{};
  QString AddCaption = "Adicionar item";
  QString RemoveCaption = "Exclui item";
  // Asked before the current item is removed.
  QString RemoveQuestion = QString::fromUtf8("Confirma a exclusão do item ?");
  // Shown (error) when the material is listed already, e.g. "Este item já foi adicionado a esta saída.".
  QString DuplicateText{};
  // Shown (error) when a bar code or original number key is blank on adding; empty: no such refusal
  // (the item check then refuses material 0).
  QString BlankKeyText{};
  // frSaldo, "Saldo Atual", the material's balance.
  bool ShowBalance = true;
  // frValor and frTotal, and the grid's "Val.Unit." and "Total" columns (loans have none).
  bool ShowValue = true;
  // The single-item inputs (key, name, unit, balance, quantity, value, total) and the add button.
  // False hides them (they still exist, empty): the family adds its items its own way.
  bool ShowItemInputs = true;
  // BotaoExcluiMaterial.
  bool ShowRemove = true;
};

// The refusal of a blank bar code or original number when an item is added; empty for the number kind.
QString BlankKeyRefusal(TEntryKey key);

template <class TTemplate> class TItemBlockForm : public TTemplate {
public:
  // Makes the note shown after a save, as a child of the form.
  using TNoteFactory = std::function<std::unique_ptr<QDialog>(QWidget* parent)>;

  // Header.
  QGridLayout* HeaderGrid;
  platform::TDateEdit* frData = nullptr;

  // Items (CreateItemGroup). frCodBarra and frNumOriginal exist only for their key kind; KeyInput is the
  // input that names the material (frNumMaterial, frCodBarra or frNumOriginal).
  QGroupBox* GroupBox2 = nullptr;
  platform::TButtonEdit* frNumMaterial = nullptr;
  platform::TButtonEdit* frCodBarra = nullptr;
  platform::TButtonEdit* frNumOriginal = nullptr;
  platform::TButtonEdit* KeyInput = nullptr;
  platform::TTextEdit* frMaterial = nullptr;
  platform::TCalcEdit* frSaldo = nullptr;
  platform::TCalcEdit* frQtd = nullptr;
  platform::TCalcEdit* frValor = nullptr;
  platform::TCalcEdit* frTotal = nullptr;
  platform::TTextEdit* frUNIDADE = nullptr;
  QPushButton* BotaoAdicionaMaterial = nullptr;
  QPushButton* BotaoExcluiMaterial = nullptr;
  platform::TDBGrid* DBGrid2 = nullptr;
  platform::TMemTable MemTable1;
  platform::TDataSource DataSource2;

  // The minimum stock of the material under entry; 0 when none is known.
  double vEstoqMinimo = 0;

  // The handlers bound to the item inputs; a family may call them as a user's action would.
  void frNumMaterialButtonClick();
  // False keeps the focus in the key input (a material not found).
  bool frNumMaterialExit();
  void frQtdExit();
  // False keeps the focus in the date (a future date not confirmed).
  bool frDataExit();
  // Bound to BotaoAdicionaMaterial and BotaoExcluiMaterial (and a double click in DBGrid2); a family
  // whose rows are not single items (kits) replaces them.
  virtual void BotaoAdicionaMaterialClick();
  virtual void BotaoExcluiMaterialClick();

protected:
  explicit TItemBlockForm(QWidget* parent);

  // Creates frData (today's date) with its exit check; the family places it in HeaderGrid.
  platform::TDateEdit* CreateDateInput();
  // Creates the item group under the header, in tab order after every input made before.
  void CreateItemGroup(const TEntryItemOptions& options);
  // The note shown after a save: `factory` makes it, its QLineEdit named `numberField` (frNumSaida,
  // frNumPedido, ...) takes the number. Without one no note is shown.
  void SetNote(TNoteFactory factory, const QString& numberField);

  // The family's header look-ups, run on activation after the formats.
  virtual void ActivateHeader() {}
  // The family's stock warnings and refusals when an item is added, before its item check; false stops
  // the add (the family has shown its message and set the focus).
  virtual bool CheckItemStock() { return true; }
  // The family's item check (its controller's Validar("DETALHE") on `material`, frQtd and frValor);
  // false stops the add (the family has shown its message, e.g. through Refuse).
  virtual bool ValidateItem(int material) = 0;

  // The settings' number formats (vCasasDecQtd, vCasasDecVal) on the quantity and value inputs, and
  // on the balance unless `balanceToo` is false (it then keeps three decimals, ",0.###").
  void ApplySettingsFormats(bool balanceToo = true);
  // Empties MemTable1.
  void ClearItems();
  // Empties the item inputs (quantity 1; the unit stays) and forgets the minimum stock.
  void ClearItemInputs();
  // The note with `number`, modal, with the form's activation handler paused; nothing without a note.
  void ShowNote(int number);

  // An input a controller's MSG_FOCO code names.
  struct TFocusCode {
    int Code;
    QWidget* Input;
  };
  // The checks and the write of a save once the family has filled its controller's model:
  // Validar(`operation`) (a refusal shows MSG_MENSAGEM and focuses the input `focus` gives for
  // MSG_FOCO), then `gravar` (the controller's Gravar; a failure shows MSG_MENSAGEM and keeps
  // everything). True when the document was written; MSG_MENSAGEM then holds the success text.
  template <class TController>
  bool ValidateAndWrite(TController& controller, const QString& operation,
                        std::initializer_list<TFocusCode> focus, const std::function<bool()>& gravar) {
    if (!controller.Validar(operation)) {
      QWidget* input = nullptr;
      for (const TFocusCode& code : focus)
        if (code.Code == controller.MSG_FOCO)
          input = code.Input;
      Refuse(controller.MSG_MENSAGEM, input);
      return false;
    }
    if (!gravar()) {
      Refuse(controller.MSG_MENSAGEM, nullptr);
      return false;
    }
    return true;
  }

  // The item check through a family's controller: `fill` puts the material, frQtd and frValor into
  // the model's item fields, then Validar("DETALHE"); a refusal shows MSG_MENSAGEM and focuses
  // ItemFocus(MSG_FOCO). A family's ValidateItem can be this one call.
  template <class TController> bool CheckItem(TController& controller, const std::function<void()>& fill) {
    fill();
    if (controller.Validar(TController::kDetalhe))
      return true;
    Refuse(controller.MSG_MENSAGEM, ItemFocus(controller.MSG_FOCO));
    return false;
  }

  // Shows `message` as an error and focuses `focus` (null: the focus stays).
  void Refuse(const QString& message, QWidget* focus);
  // The input a failed item check's MSG_FOCO names: 1 the material number (only where it is the key
  // input; else none), 2 frQtd, 3 frValor; others none.
  QWidget* ItemFocus(int code) const;
  // The key of a look-up combo when it shows a text, else 0.
  static int ComboKey(const platform::TDBLookupComboBox* combo);
  // The material number under entry: the integer in frNumMaterial, 0 when it holds none.
  int MaterialNumber() const;

  // GroupBox2's layout, for a family's own item inputs.
  QGridLayout* ItemGrid = nullptr;
  const TEntryItemOptions& ItemBlockOptions() const { return Options_; }

private:
  // The header's columns share the width the window gives, but for the date's, which keeps its own.
  void FitHeaderColumns();
  void FillFound(const TModelT04_MATE& material, bool byNumber);
  void ApplyNumberFormats(int quantityPlaces, const QString& quantityFormat, int valuePlaces,
                          const QString& valueFormat, bool balanceToo = true);

  TEntryItemOptions Options_;
  TNoteFactory NoteFactory_;
  QString NoteNumberField_;
};

extern template class TItemBlockForm<TForm940>;
extern template class TItemBlockForm<TForm942>;

} // namespace quendor
