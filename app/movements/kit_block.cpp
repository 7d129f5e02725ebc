/*
 * Builds the kit entry group and turns a kit number and a count into rows of two in-memory lists.
 * Leaving the number input checks the kit against T11_KIT1 and fills in its name. The add button
 * then writes one row to MemTable3 and one row per material to Items_, which belongs to the host.
 * The kit number is the link between the two lists, and removal follows it back. The handlers
 * share DM().Query1(), so each closes its result before another step may need it.
 */
#include "app/movements/kit_block.h"

#include "app/core/activation_pause.h"
#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "app/core/template_support.h"
#include "app/movements/Prog291.h"
#include "app/movements/item_list.h"
#include "app/registers/labelled_input.h"
#include "platform/ui/exit_hook.h"

#include <QAction>
#include <QGridLayout>
#include <cmath>
#include <limits>

namespace quendor {
namespace {

// One text serves both cases: the query tests number, deactivation and deletion together, so an
// empty result does not tell which of them failed.
const char* const kKitNotFound = "Número do kit inexistente ou desativado.";

} // namespace

TKitBlock::TKitBlock(TAppForm* form, QWidget* parent, platform::TMemTable& items,
                     const TKitBlockOptions& options)
    : QGroupBox(options.GroupCaption, parent), Form_(form), Items_(items), Options_(options) {
  setObjectName("GroupBox2");
  auto* grid = new QGridLayout(this);

  // Creation order is tab order: number, quantity, add; the name is only shown.
  frNumKit =
      Labelled(grid, new platform::TButtonEdit(this, "frNumKit", "Consulta Kits."), "No. do Kit", 0, 0);
  // Six characters keep the number at 999999 or below, well within int.
  frNumKit->setMaxLength(6);
  frNomeKit = Labelled(grid, new platform::TTextEdit(this, "frNomeKit", 40, true),
                       QString::fromUtf8("Descrição do kit de material"), 0, 1, 2);
  frNomeKit->setReadOnly(true);
  frNomeKit->setFocusPolicy(Qt::NoFocus);
  frQtdKit = Labelled(grid, new platform::TCalcEdit(this, "frQtdKit"), "Quantidade", 0, 3);
  frQtdKit->SetDecimalPlaces(0);
  frQtdKit->SetDisplayFormat(",0");
  frQtdKit->CalculatorAction()->setVisible(false);
  frQtdKit->SetValue(1);
  BotaoAdicionaKit = TemplateButton(this, "BotaoAdicionaKit", "Adicionar Kit");
  grid->addWidget(BotaoAdicionaKit, 1, 4);

  auto& defs = MemTable3.FieldDefs();
  defs.Add(kMemNumKit, platform::ftInteger);
  defs.Add(kMemNomeKit, platform::ftString, kMemMaterialSize);
  defs.Add(kMemQtdKit, platform::ftInteger);
  std::vector<platform::TGridColumn> columns{
      {kMemNumKit, "No. Kit", {}}, {kMemNomeKit, options.KitColumnTitle, {}}, {kMemQtdKit, "Qtd.", {}}};
  // The optional field goes into the definitions and the columns together, so the grid never names
  // a field that MemTable3 lacks.
  if (options.ReturnColumn) {
    defs.Add(kMemDevolucao, platform::ftDate);
    columns.push_back({kMemDevolucao, QString::fromUtf8("Devolução"), {}});
  }
  // The table takes its fields from the definitions added above, so a new field has to be added
  // before this call.
  MemTable3.CreateDataSet();
  DataSource3.SetDataSet(&MemTable3);
  DBGrid2 = new platform::TDBGrid(this, "DBGrid2");
  // Click focus keeps the list out of the tab order while a row can still be picked with the
  // mouse.
  DBGrid2->setFocusPolicy(Qt::ClickFocus);
  DBGrid2->SetDataSource(&DataSource3);
  DBGrid2->SetColumns(std::move(columns));
  grid->addWidget(DBGrid2, 2, 0, 1, 5);
  BotaoExcluiMaterial = TemplateButton(this, "BotaoExcluiMaterial", "Exclui Kit");
  grid->addWidget(BotaoExcluiMaterial, 3, 4);
  // The kit's name and the list grow with the window; the number and quantity keep their width.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(2, 1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

  connect(frNumKit, &platform::TButtonEdit::ButtonClick, this, [this] { frNumKitButtonClick(); });
  platform::AddExitHandler(frNumKit, [this] { return frNumKitExit(); });
  connect(BotaoAdicionaKit, &QPushButton::clicked, this, [this] { BotaoAdicionaKitClick(); });
  connect(BotaoExcluiMaterial, &QPushButton::clicked, this, [this] { BotaoExcluiMaterialClick(); });
  // A double click takes the same path as the button, so BeforeRemove and the confirmation apply
  // to it too.
  connect(DBGrid2, &QAbstractItemView::doubleClicked, this, [this] { BotaoExcluiMaterialClick(); });
}

TKitBlock::~TKitBlock() {
  // The grid reads DataSource3 and MemTable3, which go before the base class frees the widgets.
  delete DBGrid2;
}

void TKitBlock::frNumKitButtonClick() {
  int kit = 0;
  {
    // Declared before the dialog, so it is destroyed after it: the pause covers the dialog's whole
    // life and ends before the focus moves below.
    TActivationPause pause(Form_);
    TForm291 dialog(Form_);
    dialog.exec();
    kit = dialog.ChosenKit();
  }
  frNumKit->setFocus();
  // With no kit chosen, the number already typed stays as it was.
  if (kit == 0)
    return;
  frNumKit->setText(QString::number(kit));
  // Leaving the number for the quantity checks the kit and shows its name; the check runs here, as
  // the window may not have the focus back yet to notice the move.
  frNumKitExit();
}

bool TKitBlock::frNumKitExit() {
  const int kit = frNumKit->AsInteger();
  frNumKit->setText(QString::number(kit));
  // Zero or less lets the focus go without a query; the add button refuses such a number later.
  if (kit <= 0)
    return true;
  qorvan::TQORVANQuery& query = DM().Query1();
  FillQuery(query, {"Select * From T11_KIT1     ", "Where ", "T11_NumKit     = :P0   and ",
                    "T11_Desativado = False and ", "T11_Exclusao   is Null     "});
  Param(query, 0).SetAsInteger(kit);
  query.Open();
  if (query.Eof()) {
    // Closed before the message, so Query1 is free while the box is open.
    query.Close();
    Refuse(QString::fromUtf8(kKitNotFound), frNumKit);
    // The "0" passes the test above on the next exit, so a refused number does not hold the user
    // in this input.
    frNumKit->setText("0");
    return false;
  }
  frNomeKit->setText(QString::fromStdString(query.FieldByName("T11_NomeKit").AsString()));
  query.Close();
  frQtdKit->setFocus();
  return true;
}

void TKitBlock::BotaoAdicionaKitClick() {
  // A negative number names no kit either.
  const int kit = frNumKit->AsInteger();
  if (kit <= 0) {
    Refuse(QString::fromUtf8("O Número do Kit precisa ser informado."), frNumKit);
    return;
  }
  // Fractions are dropped, so 2.9 counts as 2 kits. The upper bound is tested before the cast
  // because converting a double above the int range is undefined.
  const double typed = std::trunc(frQtdKit->Value());
  if (typed > std::numeric_limits<int>::max()) {
    Refuse(QString::fromUtf8("A quantidade informada não é válida."), frQtdKit);
    return;
  }
  int kits = static_cast<int>(typed);
  // A quantity of 0.7 truncates to 0 and is taken as one kit; the input is changed to match.
  if (kits <= 0) {
    kits = 1;
    frQtdKit->SetValue(1);
  }
  MemTable3.Append();
  MemTable3.FieldByName(kMemNumKit).SetAsInteger(kit);
  MemTable3.FieldByName(kMemQtdKit).SetAsInteger(kits);
  MemTable3.FieldByName(kMemNomeKit).SetAsString(frNomeKit->text().toStdString());
  MemTable3.Post();

  qorvan::TQORVANQuery& query = DM().Query1();
  FillQuery(query, {"Select T12_NumMaterial, T12_Qtd,  T04_Custo ", "From   T12_KIT2, T04_MATE  ", "Where ",
                    "T12_NumMaterial = T04_NumMaterial and ", "T12_NumKit      = :P0      ",
                    "Order by T12_NumMaterial   "});
  Param(query, 0).SetAsInteger(kit);
  query.Open();
  for (; !query.Eof(); query.Next()) {
    TItemRow row;
    row.NumKit = kit;
    row.QtdKit = kits;
    row.NumMaterial = query.FieldByName("T12_NumMaterial").AsInteger();
    // The kit's quantity is per kit: 3 kits with 2.5 of a material give 7.5, and at a cost of 4
    // the total is 30.
    row.Qtd = kits * query.FieldByName("T12_Qtd").AsFloat();
    if (Options_.ItemValues) {
      row.Valor = query.FieldByName("T04_Custo").AsFloat();
      row.Total = row.Qtd * row.Valor;
    }
    AppendItem(Items_, row);
  }
  query.Close();

  frNumKit->clear();
  frNomeKit->clear();
  // Zero is a blank start, not a refusal: if it is left unchanged, the next add reads it as one
  // kit.
  frQtdKit->SetValue(0);
  frNumKit->setFocus();
}

void TKitBlock::BotaoExcluiMaterialClick() {
  if (!MemTable3.Active() || MemTable3.IsEmpty() || MemTable3.Eof())
    return;
  if (BeforeRemove && !BeforeRemove())
    return;
  if (DM().MyMessage(QString::fromUtf8("Confirma a exclusão do kit ?"), "YesNo",
                     platform::TDialogType::Confirmation, Form_) != platform::kResultYes)
    return;
  try {
    const int kit = MemTable3.FieldByName(kMemNumKit).AsInteger();
    // Delete leaves the list on the row after the one removed, so one pass sees every row.
    Items_.First();
    while (!Items_.Eof()) {
      if (Items_.FieldByName(kMemNumKit).AsInteger() == kit)
        Items_.Delete();
      else
        Items_.Next();
    }
    // The kit row goes last, so if removing an item row throws, the kit is still listed and its
    // removal can be tried again.
    MemTable3.Delete();
  } catch (const std::exception&) {
    // Rows that cannot be removed stay; the list shows them.
  }
}

void TKitBlock::Clear() {
  MemTable3.EmptyTable();
  CreateItemList(Items_);
}

// The message is answered before the focus is set, so the focus lands on the input once the box
// has closed.
void TKitBlock::Refuse(const QString& message, QWidget* focus) {
  DM().MyMessage(message, "OK", platform::TDialogType::Error, Form_);
  focus->setFocus();
}

} // namespace quendor
