#pragma once

// The item part of the kit inclusion and alteration pages: the group " Itens que compõem o kit " with
// the material number (search button and F3 open the material search dialog), its name, the quantity,
// the add and remove buttons and the item grid DBGrid2 over the in-memory list MemTable1 (an item list,
// item_list.h). Rows are added and removed in memory only; the form hands MemTable1 to
// TContrT11_KITS::Gravar on OK. Widgets are children of the form's group box; the list belongs to this
// object, which the form owns. UI thread only.

#include "app/core/app_form.h"
#include "platform/data/data_source.h"
#include "platform/data/mem_table.h"
#include "platform/ui/button_edit.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/text_edit.h"

#include <QGroupBox>
#include <QPushButton>

namespace quendor {

class TKitItems {
public:
  // Builds the group under the inputs of `box` (whose layout is a vertical box) on `form`, whose
  // activation handler is held off while the search dialog is open; `nameEdit` takes the focus after
  // a refused item.
  TKitItems(TAppForm* form, QGroupBox* box, QWidget* nameEdit);
  TKitItems(const TKitItems&) = delete;
  TKitItems& operator=(const TKitItems&) = delete;

  QGroupBox* GroupBox2;
  platform::TButtonEdit* frNumMaterial;
  platform::TTextEdit* frMaterial;
  platform::TCalcEdit* frQtd;
  QPushButton* BotaoAdicionaMaterial;
  QPushButton* BotaoExcluiMaterial;
  platform::TDBGrid* DBGrid2;
  platform::TMemTable MemTable1;
  platform::TDataSource DataSource2;

  // The list empty, the item inputs cleared and the quantity back to 1.
  void Clear();
  // Replaces the list with the rows of `query`, open on the columns MEM_NumMaterial, MEM_Material and
  // MEM_Qtd (at most 9999 rows), and goes to its first row.
  void Load(platform::TDataSet& query);

  // The search dialog; a choice fills number and name and moves to the quantity.
  void frNumMaterialButtonClick();
  // The number rewritten as the integer it reads as; a positive one must be a live, active material,
  // whose name is shown; else the error, "0" and the focus kept. Engine failures reach the caller.
  bool frNumMaterialExit();
  // Checks the item, refuses a material already listed, else appends it and clears the inputs.
  void BotaoAdicionaMaterialClick();
  // Asks, then removes the current row (nothing when the list stands at its end).
  void BotaoExcluiMaterialClick();

private:
  TAppForm* Form_;
  QWidget* NameEdit_;
};

} // namespace quendor
