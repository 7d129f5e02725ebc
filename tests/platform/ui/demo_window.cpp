/*
 * Builds a demo window out of the kit's widgets, with an entry form and a supplier list that open
 * in tabs. An action from the ribbon or its shortcut calls OpenForm or OpenList, which ask the tab
 * control for the form under the action's caption. Within a form, data runs from a table through a
 * TDataSource to the grid and the bound label; in the entry form the button feeds typed values
 * back through AddItem. Tables are set up before the widgets are linked to them, and the forms
 * delete their widgets before those tables go.
 */
#include "tests/platform/ui/demo_window.h"

#include "platform/data/number_format.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace platform::testing {

// Builds and fills the table that both forms use, each with its own copy. AppendRecord takes its
// values in the order of the field definitions, so a new field must be added to every row in the
// same place. The caller owns the result, which is left on the first supplier.
std::unique_ptr<TMemTable> DemoSuppliers() {
  auto table = std::make_unique<TMemTable>();
  table->FieldDefs().Add("T08_NUMFORNEC", ftInteger);
  table->FieldDefs().Add("T08_FORNECEDOR", ftString, 60);
  table->FieldDefs().Add("T08_CIDADE", ftString, 40);
  table->CreateDataSet();
  table->AppendRecord({TVariant(1), TVariant("ACME LTDA"), TVariant("SANTOS")});
  table->AppendRecord({TVariant(2), TVariant("BETA S.A."), TVariant("CAMPINAS")});
  table->AppendRecord({TVariant(3), TVariant("GAMA ME"), TVariant("ARARAQUARA")});
  table->First();
  return table;
}

// Prepares the tables first, then the header group and the item group. Suppliers already exists
// here, because its member initialiser runs before this body.
TDemoForm::TDemoForm() {
  setObjectName("TForm220");
  DataSourceT08.SetDataSet(Suppliers.get());
  MemTable1.FieldDefs().Add("MEM_NUMMATERIAL", ftInteger);
  MemTable1.FieldDefs().Add("MEM_MATERIAL", ftString, 40);
  MemTable1.FieldDefs().Add("MEM_QTD", ftFloat);
  MemTable1.FieldDefs().Add("MEM_VALOR", ftFloat);
  MemTable1.FieldDefs().Add("MEM_TOTAL", ftFloat);
  MemTable1.CreateDataSet();
  // Formats change only the text: a quantity of 2.5 shows as "2,500" while the field keeps 2.5.
  MemTable1.FieldByName("MEM_QTD").SetDisplayFormat(DecimalsFormat(3));
  MemTable1.FieldByName("MEM_VALOR").SetDisplayFormat(DecimalsFormat(2));
  MemTable1.FieldByName("MEM_TOTAL").SetDisplayFormat(DecimalsFormat(2));
  DataSource1.SetDataSet(&MemTable1);

  auto* layout = new QVBoxLayout(this);
  auto* header = new QGroupBox(" Cabeçalho ", this);
  auto* grid = new QGridLayout(header);
  auto add = [&](int row, const QString& label, QWidget* edit) {
    grid->addWidget(new QLabel(label, header), row, 0);
    grid->addWidget(edit, row, 1);
  };
  // Qt's default tab order is the order of construction, not the place in the layout. The edits
  // are therefore created in the order in which Enter should visit them, and moving one of these
  // lines changes the way through the form.
  frNF = new TTextEdit(header, "frNF", 40, true);
  frData = new TDateEdit(header, "frData");
  frNumFornec = new TDBLookupComboBox(header, "frNumFornec");
  frNumFornec->SetKeyField("T08_NUMFORNEC");
  frNumFornec->SetListField("T08_FORNECEDOR");
  frNumFornec->SetListSource(&DataSourceT08);
  frObs = new TTextEdit(header, "frObs", 40, true);
  frMargem = new TSpinEdit(header, "frMargem", 10, 90, 10);
  frDestino1 = new TFolderEdit(header, "frDestino1");
  add(0, "Doc. de Compra", frNF);
  add(1, "Data", frData);
  add(2, "Fornecedor", frNumFornec);
  add(3, "Observações", frObs);
  add(4, "Margem Superior nos relatórios", frMargem);
  add(5, "Nome da pasta aonde será gravado o arquivo", frDestino1);
  layout->addWidget(header);

  auto* items = new QGroupBox(" Itens que compõem a entrada ", this);
  auto* itemGrid = new QGridLayout(items);
  frQtd = new TCalcEdit(items, "frQtd");
  // Three decimals, as in the MEM_QTD column, so that a typed quantity reads the same in the edit
  // and in the grid.
  frQtd->SetDisplayFormat(QString::fromStdString(DecimalsFormat(3)));
  frQtd->SetDecimalPlaces(3);
  frQtd->SetValue(1);
  frValor = new TCalcEdit(items, "frValor");
  BotaoAdicionaMaterial = new QPushButton("Adicionar item", items);
  BotaoAdicionaMaterial->setObjectName("BotaoAdicionaMaterial");
  DBGrid2 = new TDBGrid(items, "DBGrid2");
  DBGrid2->setFocusPolicy(Qt::ClickFocus); // the items grid is no tab stop
  DBGrid2->SetColumns({{"MEM_NUMMATERIAL", "No.Item", {}},
                       {"MEM_MATERIAL", "Itens que compõem esta entrada", {}},
                       {"MEM_QTD", "Qtd.", {}},
                       {"MEM_VALOR", "Val.Unit.", {}},
                       {"MEM_TOTAL", "Total", {}}});
  DBGrid2->SetDataSource(&DataSource1);
  DBGrid2->SetTotalColumn("MEM_TOTAL");
  DBGrid2->EnableTitleSort();
  DBText1 = new TDBText(items, "DBText1");
  DBText1->SetDataSource(&DataSource1);
  DBText1->SetDataField("MEM_MATERIAL");
  itemGrid->addWidget(new QLabel("Quantidade", items), 0, 0);
  itemGrid->addWidget(frQtd, 0, 1);
  itemGrid->addWidget(new QLabel("Valor Unitário", items), 0, 2);
  itemGrid->addWidget(frValor, 0, 3);
  itemGrid->addWidget(BotaoAdicionaMaterial, 0, 4);
  itemGrid->addWidget(DBGrid2, 1, 0, 1, 5);
  itemGrid->addWidget(new QLabel("Item atual:", items), 2, 0);
  itemGrid->addWidget(DBText1, 2, 1, 1, 4);
  layout->addWidget(items, 1);
  // Attached to the form itself, so that Enter moves on through both groups.
  JvEnterAsTab1 = new TEnterAsTab(this);
  QObject::connect(BotaoAdicionaMaterial, &QPushButton::clicked, this, [this] { AddItem(); });
}

// The widgets hold links to the data members: they go first.
TDemoForm::~TDemoForm() {
  // C++ destroys a class's members before its base, and QWidget deletes its children only in the
  // base destructor, which would be too late for them. Only direct children are listed, because
  // each one deletes its own descendants; a recursive list would delete those twice.
  qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// The same order is needed here: the grid must go before DataSource1 and the client dataset behind
// it.
TDemoList::~TDemoList() {
  qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// Appends one line from the two edits and posts it; the grid, its total and the bound label then
// follow through the data source. The edits keep their values, so a second click adds the same
// line again.
void TDemoForm::AddItem() {
  const double quantity = frQtd->Value();
  const double value = frValor->Value();
  MemTable1.Append();
  MemTable1.FieldByName("MEM_NUMMATERIAL").SetAsInteger(MemTable1.RecordCount() + 1);
  // The text of the document field doubles as the material's name, so an item added with "NF 123"
  // typed there is listed under that name.
  MemTable1.FieldByName("MEM_MATERIAL").SetAsString(frNF->text().toStdString());
  MemTable1.FieldByName("MEM_QTD").SetAsFloat(quantity);
  MemTable1.FieldByName("MEM_VALOR").SetAsFloat(value);
  // The product is stored unrounded: 3 x 0.335 is kept as 1.005 and only shown as "1,01".
  MemTable1.FieldByName("MEM_TOTAL").SetAsFloat(quantity * value);
  MemTable1.Post();
}

// Links the chain from its source onwards: table, provider, client dataset, data source, grid. The
// provider needs its table and the client dataset its provider before Open, which fetches the
// records.
TDemoList::TDemoList() {
  setObjectName("TForm152");
  DSProvider1.SetDataSet(Source.get());
  ClientDS1.SetProvider(&DSProvider1);
  ClientDS1.Open();
  DataSource1.SetDataSet(&ClientDS1);
  DBGrid1 = new TDBGrid(this, "DBGrid1");
  DBGrid1->SetColumns(
      {{"T08_NUMFORNEC", "Número", {}}, {"T08_FORNECEDOR", "Fornecedor", {}}, {"T08_CIDADE", "Cidade", {}}});
  DBGrid1->SetDataSource(&DataSource1);
  DBGrid1->EnableTitleSort();
  (new QVBoxLayout(this))->addWidget(DBGrid1);
}

TDemoWindow::TDemoWindow() {
  setObjectName("TForm000");
  setWindowTitle("Quendor 9");
  resize(1008, 691);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  // The actions come before the ribbon because its buttons and menus are made from them.
  actions = new TActionList(this);
  include = actions->Add("ENT_EntradaNumero_Inc", "Inclusão de Entradas - Por Número", "03 Entradas",
                         QKeySequence("Ctrl+N"));
  remove = actions->Add("ENT_Entrada_Exc", "Exclusão de Entradas", "03 Entradas", QKeySequence("Ctrl+E"));
  list =
      actions->Add("CAD_Fornecedor_Alt", "Alteração de Fornecedores", "01 Cadastros", QKeySequence("Ctrl+F"));
  backup = actions->Add("FER_Backup", "Realiza Cópia de Segurança (Backup)", "18 Ferramentas",
                        QKeySequence("Ctrl+B"));
  ribbon = new TRibbon(central);
  QWidget* principal = ribbon->AddPage("AdvToolBarPager11", "Principal");
  ribbon->AddPage("AdvPage1", "Relatórios");
  QWidget* tools = ribbon->AddPage("AdvToolBarPager12", "Ferramentas");
  ribbon->AddMenuButton(ribbon->AddGroup(principal, "Cadastros Gerais"), "BotaoFornecedores", "Fornecedores",
                        {list});
  ribbon->AddMenuButton(ribbon->AddGroup(principal, "Lançamentos"), "BotaoEntradas", "Entradas",
                        {include, nullptr, remove});
  ribbon->AddActionButton(ribbon->AddGroup(tools, "Usuários, Backup e Restore"), "BotaoBackup", backup);
  ribbon->SetActivePage("AdvToolBarPager11");
  tabs = new TDocumentTabs(central);
  layout->addWidget(ribbon);
  layout->addWidget(tabs->CreateTabButtons(central), 0, Qt::AlignRight);
  // The stretch factor gives the documents all the height that the ribbon and the row of tab
  // buttons leave free.
  layout->addWidget(tabs, 1);
  setCentralWidget(central);
  // Only these two actions do something in the demo; the other two are there to be shown, disabled
  // and counted by the tests.
  QObject::connect(include, &QAction::triggered, this, [this] { OpenForm(); });
  QObject::connect(list, &QAction::triggered, this, [this] { OpenList(); });
}

TDemoForm* TDemoWindow::OpenForm() {
  // The caption identifies the tab, so the cast holds only as long as no other kind of form is
  // opened under this action's text.
  return static_cast<TDemoForm*>(
      tabs->OpenInTab(include->text(), [] { return std::unique_ptr<QWidget>(new TDemoForm); }));
}

TDemoList* TDemoWindow::OpenList() {
  return static_cast<TDemoList*>(
      tabs->OpenInTab(list->text(), [] { return std::unique_ptr<QWidget>(new TDemoList); }));
}

} // namespace platform::testing
