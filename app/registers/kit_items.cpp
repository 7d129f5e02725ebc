/*
 * Builds and runs the part of a kit page where materials are picked, given a quantity and
 * collected in MemTable1. A number arrives by typing, checked against T04_MATE when the input is
 * left, or from the search dialog, which fills in the name as well. The add button then checks the
 * pair through TContrT11_KITS, refuses a repeated material and appends a row, which the grid shows
 * through DataSource2. Load and Clear reset the same list, and nothing here writes to the
 * database.
 */
#include "app/registers/kit_items.h"

#include "app/core/activation_pause.h"
#include "app/core/data_module.h"
#include "app/core/form_widgets.h"
#include "app/core/scratch_query.h"
#include "app/core/template_support.h"
#include "app/movements/item_list.h"
#include "app/registers/Prog126.h"
#include "app/registers/kit_controller.h"
#include "platform/ui/exit_hook.h"

#include <QAction>
#include <QGridLayout>
#include <QLayout>
#include <utility>

namespace quendor {
namespace {

// Bounds the loop in Load: with 12000 rows in the query, the first 9999 are copied.
constexpr int kMaxLoadedItems = 9999;

} // namespace

TKitItems::TKitItems(TAppForm* form, QGroupBox* box, QWidget* nameEdit) : Form_(form), NameEdit_(nameEdit) {
  GroupBox2 = new QGroupBox(" Itens que compõem o kit ", box);
  GroupBox2->setObjectName("GroupBox2");
  frNumMaterial = new platform::TButtonEdit(GroupBox2, "frNumMaterial", "Consulta Materiais.");
  frNumMaterial->SetDigitsMask(6);
  frMaterial = new platform::TTextEdit(GroupBox2, "frMaterial", 50, true);
  // The name is display only: it is filled by the lookup or the search dialog, and the add step
  // copies it into the row.
  frMaterial->setEnabled(false);
  frMaterial->setReadOnly(true);
  frQtd = new platform::TCalcEdit(GroupBox2, "frQtd");
  frQtd->SetDecimalPlaces(3);
  frQtd->SetDisplayFormat(",0.###");
  // The quantity edit has no calculator button here.
  frQtd->CalculatorAction()->setVisible(false);
  frQtd->SetValue(1);
  // The template's auto-default buttons: Enter on them adds or removes, as a click does.
  BotaoAdicionaMaterial = TemplateButton(GroupBox2, "BotaoAdicionaMaterial", "Adicionar item ao kit");
  BotaoExcluiMaterial =
      TemplateButton(GroupBox2, "BotaoExcluiMaterial", "Exclui item", "Exclui do kit o item selecionado ");
  DBGrid2 = new platform::TDBGrid(GroupBox2, "DBGrid2");
  // With click focus only, the Tab key passes over the grid and goes on to the next control.
  DBGrid2->setFocusPolicy(Qt::ClickFocus);

  CreateItemList(MemTable1);
  DataSource2.SetDataSet(&MemTable1);
  DBGrid2->SetDataSource(&DataSource2);
  DBGrid2->SetColumns({{kMemNumMaterial, "No.Item", {}},
                       {kMemMaterial, "Itens que compõem este kit", {}},
                       {kMemQtd, "Qtd.", Qt::AlignRight | Qt::AlignVCenter}});

  auto* grid = new QGridLayout(GroupBox2);
  grid->addWidget(NamedLabel(GroupBox2, "Label_frNumMaterial", "No.Material"), 0, 0);
  grid->addWidget(NamedLabel(GroupBox2, "Label_frMaterial", "Material"), 0, 1);
  grid->addWidget(NamedLabel(GroupBox2, "Label_frQtd", "Qtd."), 0, 2);
  grid->addWidget(frNumMaterial, 1, 0);
  grid->addWidget(frMaterial, 1, 1);
  grid->addWidget(frQtd, 1, 2);
  grid->addWidget(BotaoAdicionaMaterial, 1, 3);
  grid->addWidget(DBGrid2, 2, 0, 1, 4);
  grid->addWidget(BotaoExcluiMaterial, 3, 3);
  // The material's name grows with the window.
  grid->setColumnStretch(1, 1);
  // `box` must already have its layout here; without one this would dereference a null pointer.
  box->layout()->addWidget(GroupBox2);

  // The handlers capture `this`, and DataSource2 holds the address of MemTable1, so the object
  // must stay where it was built; the deleted copy operations keep it there. With `form` as the
  // context object, Qt drops these connections when the form is destroyed.
  QObject::connect(frNumMaterial, &platform::TButtonEdit::ButtonClick, form,
                   [this] { frNumMaterialButtonClick(); });
  platform::AddExitHandler(frNumMaterial, [this] { return frNumMaterialExit(); });
  QObject::connect(BotaoAdicionaMaterial, &QPushButton::clicked, form,
                   [this] { BotaoAdicionaMaterialClick(); });
  QObject::connect(BotaoExcluiMaterial, &QPushButton::clicked, form, [this] { BotaoExcluiMaterialClick(); });
  QObject::connect(DBGrid2, &QAbstractItemView::doubleClicked, form, [this] { BotaoExcluiMaterialClick(); });
}

void TKitItems::Clear() {
  CreateItemList(MemTable1);
  frNumMaterial->clear();
  frMaterial->clear();
  frQtd->SetValue(1);
}

void TKitItems::Load(platform::TDataSet& query) {
  // Creating the list again empties it, so rows of a kit loaded before do not mix with the new
  // ones.
  CreateItemList(MemTable1);
  int count = 0;
  for (query.First(); !query.Eof() && count < kMaxLoadedItems; query.Next(), ++count)
    AppendItem(MemTable1, {.NumMaterial = query.FieldByName("MEM_NumMaterial").AsInteger(),
                           .Material = query.FieldByName("MEM_Material").AsString(),
                           .Qtd = query.FieldByName("MEM_Qtd").AsFloat()});
  // Appending leaves the list away from its start; going back to the first row gives the grid and
  // the remove button a current row.
  MemTable1.First();
}

void TKitItems::frNumMaterialButtonClick() {
  bool chosen = false;
  {
    // Declared before the dialog so that it is destroyed after it: the form's activation handler
    // stays held off until the dialog is gone. The focus is moved only after this block, when both
    // have ended.
    TActivationPause pause(Form_);
    TForm126 dialog(Form_);
    dialog.exec();
    // The choice is read from the dialog's dataset, not from the result of exec: a dataset
    // standing at its end means nothing was chosen, and number and name keep what they had.
    if (!dialog.ClientDS1.Eof()) {
      frNumMaterial->setText(QString::number(dialog.ClientDS1.FieldByName("T04_NumMaterial").AsInteger()));
      frMaterial->setText(
          QString::fromStdString(dialog.ClientDS1.FieldByName("T04_NomeMaterial").AsString()));
      chosen = true;
    }
  }
  if (chosen)
    frQtd->setFocus();
  else
    frNumMaterial->setFocus();
}

bool TKitItems::frNumMaterialExit() {
  const int number = frNumMaterial->AsInteger();
  frNumMaterial->setText(QString::number(number));
  // Zero is let through without a lookup, so the user can leave the input without choosing a
  // material; the add button is where a missing number is refused.
  if (number <= 0)
    return true;
  // The lookup takes over the data module's shared Query1, so no caller may still be reading rows
  // from it when the input loses the focus.
  qorvan::TQORVANQuery& query = DM().Query1();
  FillQuery(query, {"Select * From T04_MATE      ", "Where ", "T04_NumMaterial = :p00  and ",
                    "T04_Desativado  = False and ", "T04_Exclusao   is Null      "});
  Param(query, 0).SetAsInteger(number);
  query.Open();
  if (query.Eof()) {
    DM().MyMessage("Número do material inexistente ou foi desativado.", "OK", platform::TDialogType::Error,
                   Form_);
    frNumMaterial->setText("0");
    frNumMaterial->setFocus();
    // False tells the exit hook that the exit was refused; the input is already back at "0", which
    // passes on the next try.
    return false;
  }
  frMaterial->setText(QString::fromStdString(query.FieldByName("T04_NomeMaterial").AsString()));
  return true;
}

void TKitItems::BotaoAdicionaMaterialClick() {
  TContrT11_KITS controller;
  controller.OBJ_MODEL.F12_NUMMATERIAL = frNumMaterial->AsInteger();
  controller.OBJ_MODEL.F12_QTD = frQtd->Value();
  // This covers only a missing number or a quantity that is not positive. Whether the material
  // exists is tested by frNumMaterialExit, not here.
  if (!controller.Validar(TContrT11_KITS::kDetalhe)) {
    DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, Form_);
    NameEdit_->setFocus();
    return;
  }
  // Quantities are not summed: with material 12 listed at 3, adding 12 with quantity 2 is refused
  // and the row stays at 3. To change a quantity the row is removed and added again.
  if (MemTable1.Locate(kMemNumMaterial, platform::TVariant(controller.OBJ_MODEL.F12_NUMMATERIAL), {})) {
    DM().MyMessage("Este item já foi adicionado a este kit.", "OK", platform::TDialogType::Error, Form_);
    frNumMaterial->setFocus();
    return;
  }
  AppendItem(MemTable1, {.NumMaterial = controller.OBJ_MODEL.F12_NUMMATERIAL,
                         .Material = frMaterial->text().toStdString(),
                         .Qtd = controller.OBJ_MODEL.F12_QTD});
  frNumMaterial->clear();
  frMaterial->clear();
  frQtd->SetValue(1);
  frNumMaterial->setFocus();
}

void TKitItems::BotaoExcluiMaterialClick() {
  // An empty list also stands at its end, so the button and a double click on an empty grid do
  // nothing, without asking.
  if (!MemTable1.Active() || MemTable1.Eof())
    return;
  if (DM().MyMessage("Confirma a exclusão do item neste kit ?", "YesNo", platform::TDialogType::Confirmation,
                     Form_) != platform::kResultYes)
    return;
  try {
    MemTable1.Delete();
  } catch (const std::exception&) {
    // A row that cannot be removed stays; there is nothing to tell the user beyond what the grid shows.
  }
}

} // namespace quendor
