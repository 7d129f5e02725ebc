#pragma once

// TKitBlock: the kit entry of the documents built out of kits (kit issues, kit requisitions, kit
// loans), in place of the single-item entry. The user names a kit (frNumKit, typed or picked in the
// kit look-up TForm291 through the search button or F3) and a number of kits (frQtdKit); "Adicionar
// Kit" explodes it at once into the host's item list MemTable1 (item_list.h): one row per material of
// the kit as the register holds it now, carrying MEM_NUMKIT (the kit) and MEM_QTDKIT (the number of
// kits), MEM_QTD the number of kits times the kit's quantity and, where the family keeps values,
// MEM_VALOR the material's cost and MEM_TOTAL their product. The kit itself goes into the kit list
// MemTable3 (MEM_NUMKIT, MEM_NOMEKIT, MEM_QTDKIT, and MEM_DEVOLUCAO where the family shows returns),
// shown in DBGrid2. "Exclui Kit" (or a double click on the list) removes the current kit row and every
// item row of its kit number, whichever addition it came from. No stock, item or repeat check is made
// here: the same kit may be added twice, and a kit without items adds a kit row alone.
//
// The block is a group box (GroupBox2) that the host form lays out; the host keeps MemTable1 and hands
// it to its controller's Gravar. Every message goes through DM().MyMessage with the host form as owner;
// the host's activation handler is held off while the look-up is open. Statements run on DM().Query1().
// UI thread only; the widgets are children of the block.

#include "app/core/app_form.h"
#include "platform/data/data_source.h"
#include "platform/data/mem_table.h"
#include "platform/ui/button_edit.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/text_edit.h"

#include <QGroupBox>
#include <QPushButton>
#include <functional>

namespace quendor {

inline constexpr const char* kMemNomeKit = "MEM_NOMEKIT";

// What a family's kit block looks like.
struct TKitBlockOptions {
  // The title of the kit list's name column, e.g. "Kits que compõem esta saída".
  QString KitColumnTitle;
  // The block's caption.
  QString GroupCaption;
  // The explosion fills MEM_VALOR and MEM_TOTAL from the materials' costs (loans keep no values).
  bool ItemValues = true;
  // The kit list has MEM_DEVOLUCAO, shown as "Devolução" (kits of a stored loan, returned or out).
  bool ReturnColumn = false;
};

class TKitBlock : public QGroupBox {
  Q_OBJECT
public:
  // A child of `parent` (the host's edit group, which then lays it out); `form` owns the block's
  // messages and look-up; `items` is the host's item list, made by CreateItemList, which outlives the
  // block.
  TKitBlock(TAppForm* form, QWidget* parent, platform::TMemTable& items, const TKitBlockOptions& options);
  ~TKitBlock() override;

  platform::TButtonEdit* frNumKit;
  platform::TTextEdit* frNomeKit;
  platform::TCalcEdit* frQtdKit;
  QPushButton* BotaoAdicionaKit;
  QPushButton* BotaoExcluiMaterial;
  platform::TDBGrid* DBGrid2;
  platform::TMemTable MemTable3;
  platform::TDataSource DataSource3;

  // Asked before the removal question with the kit list on the row to remove; false stops the removal
  // (the family has shown its refusal), e.g. a kit of a loan already returned. Empty: no check.
  std::function<bool()> BeforeRemove;

  // The handlers bound to the block's controls; a family may call them as a user's action would.
  // The kit look-up with its caller's protocol: a kit chosen goes into frNumKit and is checked.
  void frNumKitButtonClick();
  // Rewrites frNumKit as the integer it holds; a number above 0 must be a live, active kit, whose name
  // fills frNomeKit (focus to frNumKit's successor frQtdKit), else the refusal, "0" and false (the
  // focus stays).
  bool frNumKitExit();
  void BotaoAdicionaKitClick();
  void BotaoExcluiMaterialClick();

  // Empties the kit list and the item list (a new or reloaded document). A stored document's kit list
  // is loaded by the alteration tab (TAlterationFormBase::LoadRows into MemTable3).
  void Clear();

private:
  // Shows `message` as an error and focuses `focus`.
  void Refuse(const QString& message, QWidget* focus);

  TAppForm* Form_;
  platform::TMemTable& Items_;
  TKitBlockOptions Options_;
};

} // namespace quendor
