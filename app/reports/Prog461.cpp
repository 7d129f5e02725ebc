/*
 * Runs a modal look-up of material kits: a search fills the upper grid, and the kit under the
 * cursor decides which items the lower one shows. BotaoOKClick loads ClientDS1, and MostraItensKit
 * loads ClientDS2 for its current row, on each search and whenever the cursor moves. Both fill the
 * same shared query, DM().Query0(), so ClientDS1 must have taken its rows before the items are
 * asked for. Esc, Enter in a grid and a double click all end in close(), so the dialog's result
 * code does not tell them apart.
 */
#include "app/reports/Prog461.h"

#include "app/core/data_module.h"
#include "app/core/register_text.h"
#include "app/core/scratch_query.h"
#include "app/core/template_support.h"
#include "app/registers/radio_group.h"
#include "platform/ui/message_box.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace quendor {
namespace {

// The item grid's columns, titled with their fields' display labels.
std::vector<platform::TGridColumn> ItemColumns() {
  std::vector<platform::TGridColumn> columns;
  // This is the order on screen. The titles stay blank so that the display labels set in
  // MostraItensKit can take their place.
  for (const char* field : {"T04_NomeMaterial", "T12_NumMaterial", "T12_Qtd", "T04_Unidade", "T04_Local",
                            "T04_EstqAtual", "T04_Custo"})
    columns.push_back({field, {}, {}});
  return columns;
}

} // namespace

// Builds the widgets first and then wires the datasets and events, since the handlers use both.
// Panel2, which holds both grids, stays hidden until a search finds something.
TForm461::TForm461(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("Form461");
  setWindowTitle("Consulta Cadastro de Kits de Materiais");
  setModal(true);

  auto* top = new QFrame(this);
  top->setObjectName("Panel1");
  Label11 = new QLabel("Digite as iniciais do kit material", top);
  Label11->setObjectName("Label11");
  frNome = new platform::TTextEdit(top, "frNome", 50, true);
  Label11->setBuddy(frNome);
  RadioGroup1 = new TRadioGroup(top, "RadioGroup1", " Pesquisar por: ", {"Nome", "Número"}, 2);
  CheckBox2 = new QCheckBox("Consultar por parte do nome informado", top);
  CheckBox2->setObjectName("CheckBox2");
  BotaoOK = TemplateButton(top, "BotaoOK", "&OK", QString());
  auto* search = new QVBoxLayout;
  search->addWidget(Label11);
  auto* text = new QHBoxLayout;
  text->addWidget(frNome, 1);
  text->addWidget(BotaoOK);
  search->addLayout(text);
  search->addWidget(CheckBox2);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->addLayout(search, 1);
  topLayout->addWidget(RadioGroup1);

  Panel2 = new QFrame(this);
  Panel2->setObjectName("Panel2");
  Label2 = new QLabel("2 cliques com o mouse - Seleciona", Panel2);
  Label2->setObjectName("Label2");
  Label2->setStyleSheet("color: red; font-weight: bold;");
  DBGrid1 = new platform::TDBGrid(Panel2, "DBGrid1");
  DBGrid1->SetColumns({{"T11_NOMEKIT", "Descrição do Kit", {}}, {"T11_NUMKIT", "No. Kit", {}}});
  DBGrid2 = new platform::TDBGrid(Panel2, "DBGrid2");
  DBGrid2->SetColumns(ItemColumns());
  DBGrid2->hide();
  auto* result = new QVBoxLayout(Panel2);
  result->setContentsMargins(0, 0, 0, 0);
  result->addWidget(Label2);
  result->addWidget(DBGrid1, 1);
  result->addWidget(DBGrid2, 1);
  Panel2->hide();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(top);
  layout->addWidget(Panel2, 1);
  resize(720, 560);

  // Both lists keep the query's order; the kits until a title click sorts them.
  ClientDS1.SetProvider(&DSprovider1);
  DataSource1.SetDataSet(&ClientDS1);
  DBGrid1->SetDataSource(&DataSource1);
  DBGrid1->EnableTitleSort();
  ClientDS2.SetProvider(&DSprovider2);
  DataSource2.SetDataSet(&ClientDS2);
  DBGrid2->SetDataSource(&DataSource2);
  // A widget counts as visible only while its window is shown too, so moving through the kits
  // outside that time loads no items.
  ClientDS1.AfterScroll = [this](platform::TDataSet&) {
    if (Panel2->isVisible())
      MostraItensKit();
  };

  // Enter normally moves to the next control, but in the grids it has to reach FormKeyDown, which
  // closes the look-up.
  JvEnterAsTab1 = new platform::TEnterAsTab(this);
  EnterAsTabOffWhileFocused(JvEnterAsTab1, DBGrid1);
  EnterAsTabOffWhileFocused(JvEnterAsTab1, DBGrid2);
  PreviewKeys(this, [this](QKeyEvent& key) { return FormKeyDown(key); });

  connect(BotaoOK, &QPushButton::clicked, this, [this] { BotaoOKClick(); });
  connect(RadioGroup1, &TRadioGroup::Click, this, [this] { RadioGroup1Click(); });
  connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
  for (platform::TDBGrid* grid : {DBGrid1, DBGrid2})
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { close(); });
  frNome->setFocus();
}

TForm461::~TForm461() {
  // The grids read the data sources and client datasets, which go before the base class frees widgets.
  ClientDS1.AfterScroll = nullptr;
  // Deletes both grids and Label2 with it, as they are its children, and takes it off the dialog's
  // child list, so the base class does not free it again.
  delete Panel2;
}

void TForm461::RadioGroup1Click() {
  if (RadioGroup1->ItemIndex() == 0) {
    Label11->setText(CheckBox2->isChecked() ? "Informe parte do nome do material"
                                            : "Digite as iniciais do material");
    CheckBox2->setEnabled(true);
  } else {
    Label11->setText("Digite as iniciais do número do fabricante");
    // The box is disabled but keeps its tick; BotaoOKClick reads it only when searching by name,
    // so it has no effect here and applies again on return.
    CheckBox2->setEnabled(false);
  }
  frNome->setFocus();
}

// Need not check RadioGroup1, because the box can be clicked only while the search is by name.
void TForm461::CheckBox2Click() {
  Label11->setText(CheckBox2->isChecked() ? "Informe parte do nome do material"
                                          : "Informe as iniciais do material");
}

// Builds the statement line by line: fixed conditions, then at most one for the typed text, then
// the order. An empty text lists all kits not marked as deleted.
void TForm461::BotaoOKClick() {
  qorvan::TQORVANQuery& query = DM().Query0();
  FillQuery(query, {"Select * from T11_KIT1", "Where ", "T11_Exclusao is Null"});
  const QString typed = frNome->text();
  if (!typed.isEmpty()) {
    if (RadioGroup1->ItemIndex() == 0) {
      query.SQL().Add("and T11_NomeKit Like :P0");
      query.SQL().Add("Order By T11_NomeKit");
      // Typing ABC searches for "ABC%", names that begin with it, or for "%ABC%" with the box
      // ticked, names that contain it.
      Param(query, 0).SetAsString(((CheckBox2->isChecked() ? "%" : "") + typed + "%").toStdString());
    } else {
      query.SQL().Add("and T11_NumKit = :P0");
      query.SQL().Add("Order By T11_NomeKit");
      // The number must match exactly. Text that is not a whole number converts to 0, so the
      // search is then for kit 0.
      Param(query, 0).SetAsInteger(typed.trimmed().toInt());
    }
  } else {
    query.SQL().Add("Order By T11_NomeKit");
  }

  // No row moves while the kits load: the items follow only once the list is shown.
  Panel2->hide();
  // Drops the sorting left by a title click, so that the new list appears in the query's order.
  ClientDS1.SetIndexName("");
  ClientDS1.Close();
  DSprovider1.SetDataSet(&query);
  ClientDS1.Open();

  // Panel2 is still hidden at this point, so after the message only the search fields remain, with
  // the focus back on the text.
  if (ClientDS1.IsEmpty()) {
    platform::MessageDialog(this, "Nenhuma informação encontrada.", "OK", platform::TDialogType::Warning);
    frNome->setFocus();
    return;
  }
  // Called directly because the scroll event does nothing while Panel2 is hidden; without this the
  // first kit would appear without its items.
  MostraItensKit();
  ClientDS1.FieldByName("T11_NumKit").SetDisplayLabel("Número");
  ClientDS1.FieldByName("T11_NomeKit").SetDisplayLabel("Descrição do Kit");
  Panel2->show();
  DBGrid1->setFocus();
}

void TForm461::MostraItensKit() {
  // The number is taken from ClientDS1 before the shared query is refilled for the items.
  const int kit = ClientDS1.FieldByName("T11_NumKit").AsInteger();
  qorvan::TQORVANQuery& query = DM().Query0();
  // The join drops items whose material is not in T04_MATE.
  FillQuery(query,
            {"Select T12_NumKit, T12_NumMaterial , T12_Qtd , T04_Local , T04_NomeMaterial, T04_Unidade,",
             "T04_EstqAtual, T04_Custo From T12_KIT2, T04_MATE Where T12_NumMaterial = T04_NumMaterial",
             "and T12_NumKit = :P0 Order by T04_NomeMaterial"});
  Param(query, 0).SetAsInteger(kit);
  ClientDS2.Close();
  DSprovider2.SetDataSet(&query);
  ClientDS2.Open();
  // A kit without items hides the lower grid, so the previous kit's items do not stay on screen.
  if (ClientDS2.IsEmpty()) {
    DBGrid2->hide();
    return;
  }
  struct TLabel {
    const char* Field;
    const char* Label;
    int Width;
  };
  // Fields are found by name, so this order does not affect the grid.
  for (const TLabel& label : {TLabel{"T12_NumMaterial", "No.Item", 6}, TLabel{"T12_Qtd", "Qtd.", 4},
                              TLabel{"T04_NomeMaterial", "Descrição do Item", 40},
                              TLabel{"T04_Unidade", "Unid.", 5}, TLabel{"T04_Local", "Local", 5},
                              TLabel{"T04_Custo", "Valor", 10}, TLabel{"T04_EstqAtual", "Estoque", 10}}) {
    platform::TField& field = ClientDS2.FieldByName(label.Field);
    field.SetDisplayLabel(label.Label);
    field.SetDisplayWidth(label.Width);
  }
  // Quantity and value have separate settings for their decimals, both read from the data module
  // at each load.
  ClientDS2.FieldByName("T04_EstqAtual")
      .SetDisplayFormat(DecimalsFormat("###,##0.", DM().vCasasDecQtd).toStdString());
  ClientDS2.FieldByName("T04_Custo")
      .SetDisplayFormat(DecimalsFormat("###,##0.", DM().vCasasDecVal).toStdString());
  // Has to follow the loop above, since the grid takes its titles from the display labels set
  // there.
  DBGrid2->SetColumns(ItemColumns());
  DBGrid2->show();
}

// True means the key is used up; false lets it go on to the focused control.
bool TForm461::FormKeyDown(QKeyEvent& key) {
  if (key.key() == Qt::Key_Escape) {
    close();
    return true;
  }
  // Enter closes only from a grid; in the search fields it keeps its usual role.
  const bool inGrid = DBGrid1->hasFocus() || DBGrid2->hasFocus();
  if (inGrid && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)) {
    close();
    return true;
  }
  // Ctrl+Del would delete the row under the cursor of a grid: the look-up changes nothing.
  if (inGrid && key.key() == Qt::Key_Delete && key.modifiers().testFlag(Qt::ControlModifier))
    return true;
  return false;
}

// Closing the dialog by key, double click or title bar ends here, so the cursor of ClientDS1 is
// settled before the dialog finishes, whichever way was used.
void TForm461::done(int result) {
  StepBackOntoLastRow(ClientDS1);
  QDialog::done(result);
}

void TForm461::showEvent(QShowEvent* event) {
  // Placed_ keeps the outcome of the attempt: if centring fails it is tried at the next showing,
  // and once it succeeds the window stays where the user moves it.
  if (!Placed_)
    Placed_ = CentreOnMainWindow(this);
  QDialog::showEvent(event);
}

} // namespace quendor
