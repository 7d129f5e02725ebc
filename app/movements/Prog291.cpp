/*
 * Lets the user find a kit and see what it is made of. BotaoOKClick loads the kits into ClientDS1;
 * each move in that list makes ClientDS1AfterScroll load the current kit's items into ClientDS2.
 * Both queries run through the data module's shared Query0, so neither can count on finding its
 * SQL there later. Every way of choosing just closes the dialog, and the caller then asks Chosen
 * or ChosenKit, which read the kit list's current row.
 */
#include "app/movements/Prog291.h"

#include "app/core/data_module.h"
#include "app/core/register_text.h"
#include "app/core/scratch_query.h"
#include "app/core/template_support.h"
#include "app/registers/radio_group.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace quendor {
namespace {

// The composition grid's fields with their titles and display widths, in column order.
struct TKitLookupColumn {
  const char* Field;
  const char* Title;
  int Width;
};
// A field added here must also be selected by the item query in ClientDS1AfterScroll, which looks
// up each of these names in the result.
const TKitLookupColumn kKitLookupItems[] = {{"T04_NomeMaterial", "Descrição do Item", 40},
                                            {"T12_NumMaterial", "No.Item", 6},
                                            {"T12_Qtd", "Qtd.", 4},
                                            {"T04_Unidade", "Unid.", 5},
                                            {"T04_Local", "Local", 5},
                                            {"T04_EstqAtual", "Estoque", 10},
                                            {"T04_Venda", "Valor", 10}};

} // namespace

TForm291::TForm291(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("Form291");
  setWindowTitle("Consulta Cadastro de Kits de Materiais");
  setModal(true);

  auto* top = new QFrame(this);
  top->setObjectName("Panel1");
  Label11 = new QLabel("Digite as iniciais do kit material", top);
  Label11->setObjectName("Label11");
  frNome = new platform::TTextEdit(top, "frNome", 50, true);
  Label11->setBuddy(frNome);
  RadioGroup1 =
      new TRadioGroup(top, "RadioGroup1", " Pesquisar por: ", {"Nome", QString::fromUtf8("Número")}, 2);
  BotaoOK = TemplateButton(top, "BotaoOK", "&OK", "Filtrar");
  auto* search = new QVBoxLayout;
  search->addWidget(Label11);
  auto* text = new QHBoxLayout;
  text->addWidget(frNome, 1);
  text->addWidget(BotaoOK);
  search->addLayout(text);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->addLayout(search, 1);
  topLayout->addWidget(RadioGroup1);

  Panel2 = new QFrame(this);
  Panel2->setObjectName("Panel2");
  Label2 = new QLabel("2 cliques com o mouse - Seleciona", Panel2);
  Label2->setObjectName("Label2");
  Label2->setStyleSheet("color: red; font-weight: bold;");
  DBGrid1 = new platform::TDBGrid(Panel2, "DBGrid1");
  DBGrid1->SetColumns(
      {{"T11_NOMEKIT", QString::fromUtf8("Descrição do Kit"), {}}, {"T11_NUMKIT", "No. Kit", {}}});
  DBGrid2 = new platform::TDBGrid(Panel2, "DBGrid2");
  // Stays hidden until a kit with items is current.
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
  // Panel2's visibility is the switch: BotaoOKClick hides it while loading, so rows passing by at
  // that time start no item query.
  ClientDS1.AfterScroll = [this](platform::TDataSet&) {
    if (Panel2->isVisible())
      ClientDS1AfterScroll();
  };

  JvEnterAsTab1 = new platform::TEnterAsTab(this);
  // Inside the grids Enter has to reach FormKeyDown as the choice of a row and must not become a
  // move to the next input.
  EnterAsTabOffWhileFocused(JvEnterAsTab1, DBGrid1);
  EnterAsTabOffWhileFocused(JvEnterAsTab1, DBGrid2);
  PreviewKeys(this, [this](QKeyEvent& key) { return FormKeyDown(key); });

  connect(BotaoOK, &QPushButton::clicked, this, [this] { BotaoOKClick(); });
  connect(RadioGroup1, &TRadioGroup::Click, this, [this] { RadioGroup1Click(); });
  // A double click only closes; the row it left current is the choice.
  for (platform::TDBGrid* grid : {DBGrid1, DBGrid2})
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { close(); });
  frNome->setFocus();
}

// The handler is cleared first because it reads Panel2, which is deleted next. Both grids are
// children of Panel2 and go with it, while the datasets they read still exist as members.
TForm291::~TForm291() {
  // The grids read the data sources and client datasets, which go before the base class frees widgets.
  ClientDS1.AfterScroll = nullptr;
  delete Panel2;
}

// Changes only the prompt and the focus. Text already typed stays and is read as a name or a
// number at the next OK.
void TForm291::RadioGroup1Click() {
  Label11->setText(RadioGroup1->ItemIndex() == 0 ? "Digite as iniciais do kit de materiall"
                                                 : "Digite o número do kit de materila");
  frNome->setFocus();
}

// Starts from all kits not deleted and adds at most one condition, so an empty input lists them
// all. A search without result leaves the panel hidden and returns the focus to the text.
void TForm291::BotaoOKClick() {
  qorvan::TQORVANQuery& query = DM().Query0();
  FillQuery(query, {"Select * from T11_KIT1", "Where ", "T11_Exclusao is Null  "});
  const QString typed = frNome->text();
  if (!typed.isEmpty()) {
    if (RadioGroup1->ItemIndex() == 0) {
      query.SQL().Add("and T11_NomeKit Like :P0 ");
      // The text may stand anywhere in the name: typing "abc" searches for "%abc%".
      Param(query, 0).SetAsString(("%" + typed + "%").toStdString());
    } else {
      query.SQL().Add("and T11_NumKit   =   :P0 ");
      // Spaces around the number are dropped, so " 12 " becomes 12; text that is not a whole
      // number, such as "12a", gives 0.
      Param(query, 0).SetAsInteger(typed.trimmed().toInt());
    }
  }
  query.SQL().Add("Order By T11_NomeKit ");

  // No row moves while the kits load: the items follow only once the list is shown.
  Panel2->hide();
  ClientDS1.SetIndexName("");
  ClientDS1.Close();
  DSprovider1.SetDataSet(&query);
  ClientDS1.Open();

  if (ClientDS1.IsEmpty()) {
    DM().MyMessage(QString::fromUtf8("Nenhuma informação encontrada."), "OK", platform::TDialogType::Error,
                   this);
    frNome->setFocus();
    return;
  }
  // Called directly because the scroll handler kept silent while the panel was hidden; without
  // this the first kit would appear without its items.
  ClientDS1AfterScroll();
  ClientDS1.FieldByName("T11_NumKit").SetDisplayLabel("Número");
  ClientDS1.FieldByName("T11_NomeKit").SetDisplayLabel("Descrição do Kit");
  Panel2->show();
  DBGrid1->setFocus();
}

// Reloads the items for the kit now current. It needs a current row in ClientDS1, which
// BotaoOKClick ensures by returning early on an empty result.
void TForm291::ClientDS1AfterScroll() {
  qorvan::TQORVANQuery& query = DM().Query0();
  FillQuery(query, {"Select T12_NumKit, T12_NumMaterial , T12_Qtd    , ",
                    "       T04_Local , T04_NomeMaterial, T04_Unidade, ",
                    "       T04_EstqAtual, T04_Venda                   ", "From   T12_KIT2, T04_MATE",
                    "Where ", "T12_NumMaterial = T04_NumMaterial and ", "T12_NumKit      = :P0    ",
                    "Order by T04_NomeMaterial"});
  Param(query, 0).SetAsInteger(ClientDS1.FieldByName("T11_NumKit").AsInteger());
  ClientDS2.SetIndexName("");
  ClientDS2.Close();
  DSprovider2.SetDataSet(&query);
  ClientDS2.Open();
  // A kit without items hides the grid, so the items of the kit shown before do not remain on
  // screen.
  if (ClientDS2.IsEmpty()) {
    DBGrid2->hide();
    return;
  }
  std::vector<platform::TGridColumn> columns;
  for (const TKitLookupColumn& column : kKitLookupItems) {
    platform::TField& field = ClientDS2.FieldByName(column.Field);
    field.SetDisplayLabel(column.Title);
    field.SetDisplayWidth(column.Width);
    // Only the field name is given here; title and width were set on the field itself just above,
    // which is why the columns are handed to the grid after the loop.
    columns.push_back({column.Field, {}, {}});
  }
  // Quantities and values have separate settings for their number of decimals, so each field gets
  // its own format.
  ClientDS2.FieldByName("T04_EstqAtual")
      .SetDisplayFormat(DecimalsFormat("###,##0.", DM().vCasasDecQtd).toStdString());
  ClientDS2.FieldByName("T04_Venda")
      .SetDisplayFormat(DecimalsFormat("###,##0.", DM().vCasasDecVal).toStdString());
  DBGrid2->SetColumns(std::move(columns));
  DBGrid2->show();
}

// Judges by the list alone: it must be open and its cursor not past the end. How the dialog was
// closed plays no part.
bool TForm291::Chosen() const {
  return ClientDS1.Active() && !ClientDS1.Eof();
}

// Gives 0 when there is no current row, so callers can test the number without asking Chosen
// first.
int TForm291::ChosenKit() {
  return Chosen() ? ClientDS1.FieldByName("T11_NumKit").AsInteger() : 0;
}

// Returns true for a key dealt with here. Escape closes from anywhere, Enter only from a grid, so
// in the search inputs it keeps moving to the next one.
bool TForm291::FormKeyDown(QKeyEvent& key) {
  if (key.key() == Qt::Key_Escape) {
    close();
    return true;
  }
  const bool inGrid = DBGrid1->hasFocus() || DBGrid2->hasFocus();
  if (inGrid && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)) {
    close();
    return true;
  }
  // Ctrl+Del would delete the row under the cursor of a grid: the look-up changes nothing.
  return inGrid && key.key() == Qt::Key_Delete && key.modifiers().testFlag(Qt::ControlModifier);
}

// close() ends in reject() and so comes through here as well, always with the same result code.
// The cursor is put right before the caller reads the choice, because Chosen is false past the
// last row.
void TForm291::done(int result) {
  StepBackOntoLastRow(ClientDS1);
  QDialog::done(result);
}

void TForm291::showEvent(QShowEvent* event) {
  // Centring is tried at each show until it reports success, then no more.
  if (!Placed_)
    Placed_ = CentreOnMainWindow(this);
  QDialog::showEvent(event);
}

} // namespace quendor
