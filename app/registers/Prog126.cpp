/*
 * Builds a modal search over the materials and keeps the rows found in ClientDS1 for the caller. A
 * search composes its SQL from the chosen key, the typed text and the stock box, binds the text as
 * a parameter, reloads ClientDS1 and shows the grid if rows came back. The ways of closing meet in
 * done(), which settles the current row before control returns to the caller. The key index ties
 * together TKey, the radio items and the prompts, so their orders must match.
 */
#include "app/registers/Prog126.h"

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

// Indexed by TKey: entry 2, for instance, is the prompt of kNumero. A key added to the enum needs
// its prompt at the same position.
const char* const kPrompts[] = {"Informe o nome do material",
                                "Informe o número original do fabric.",
                                "Informe o número do material",
                                "Informe o código de Barras",
                                "Informe o NCM",
                                "Informe a observação"};

} // namespace

TForm126::TForm126(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("Form126");
  setWindowTitle("Consulta Cadastro de Materiais");
  setModal(true);

  auto* top = new QFrame(this);
  top->setObjectName("Panel1");
  Label11 = new QLabel("Digite as iniciais do material", top);
  Label11->setObjectName("Label11");
  frNome = new platform::TTextEdit(top, "frNome", 50, true);
  Label11->setBuddy(frNome);
  RadioGroup1 = new TRadioGroup(
      top, "RadioGroup1",
      " Pesquisar por: ", {"Nome", "No. Original", "Número", "Cód. de Barras", "NCM", "Observações"}, 2);
  CheckBox1 = new QCheckBox("Exibir somente os itens com estoque mínimo", top);
  CheckBox1->setObjectName("CheckBox1");
  // Focus by click only keeps the box out of the Tab order, so the keyboard path runs from the
  // text towards the search button.
  CheckBox1->setFocusPolicy(Qt::ClickFocus);
  BotaoFiltrar = TemplateButton(top, "BotaoFiltrar", QString(), "Filtrar");
  BotaoFiltrar->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  auto* search = new QVBoxLayout;
  search->addWidget(Label11);
  auto* text = new QHBoxLayout;
  text->addWidget(frNome, 1);
  text->addWidget(BotaoFiltrar);
  search->addLayout(text);
  search->addWidget(CheckBox1);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->addLayout(search, 1);
  topLayout->addWidget(RadioGroup1);

  Panel2 = new QFrame(this);
  Panel2->setObjectName("Panel2");
  DBGrid1 = new platform::TDBGrid(Panel2, "DBGrid1");
  DBGrid1->SetColumns({{"T04_NomeMaterial", "Nome do Material", {}},
                       {"T04_NumMaterial", "Número", {}},
                       {"T04_CodBarra", "Cód.Barras", {}},
                       {"T04_NumOriginal", "Num.Original", {}},
                       {"T04_EstqAtual", "Saldo", {}},
                       {"T04_Custo", "Valor Custo", {}},
                       {"T04_EstqMinimo", "Estq.Mínimo", {}},
                       {"T04_Local", "Local", {}},
                       {"T04_Obs", "Observações", {}},
                       {"T04_NCM", "NCM", {}}});
  Label2 = new QLabel("2 cliques com o mouse para selecionar", Panel2);
  Label2->setObjectName("Label2");
  auto* result = new QVBoxLayout(Panel2);
  result->setContentsMargins(0, 0, 0, 0);
  result->addWidget(DBGrid1, 1);
  result->addWidget(Label2);
  // The result area stays hidden until a search finds rows.
  Panel2->hide();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(top);
  layout->addWidget(Panel2, 1);
  resize(820, 520);

  // Rows keep the query's order (by name) until a title click sorts them.
  ClientDS1.SetProvider(&DSprovider1);
  DataSource1.SetDataSet(&ClientDS1);
  DBGrid1->SetDataSource(&DataSource1);
  DBGrid1->EnableTitleSort();
  JvEnterAsTab1 = new platform::TEnterAsTab(this);
  // In the grid Enter means choosing the row, so its conversion to Tab has to be off there.
  EnterAsTabOffWhileFocused(JvEnterAsTab1, DBGrid1);
  PreviewKeys(this, [this](QKeyEvent& key) { return FormKeyDown(key); });

  connect(BotaoFiltrar, &QPushButton::clicked, this, [this] { BotaoOKClick(); });
  connect(RadioGroup1, &TRadioGroup::Click, this, [this] { RadioGroup1Click(); });
  // QDialog turns close() into a rejection, so exec() returns the same code whether a row was
  // picked or Esc was pressed. Callers must look at ClientDS1 and not at that code.
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { close(); });
  connect(DBGrid1, &platform::TDBGrid::KeyDown, this, [this](int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
      close();
  });
  frNome->setFocus();
}

// Qt removes a deleted child from its parent, so the base destructor does not free Panel2 a second
// time.
TForm126::~TForm126() {
  // The grid reads DataSource1 and ClientDS1, which go before the base class frees the widgets.
  delete Panel2;
}

void TForm126::RadioGroup1Click() {
  const int key = RadioGroup1->ItemIndex();
  // An index outside the table leaves the previous prompt in place instead of reading past the
  // array.
  if (key >= 0 && key < static_cast<int>(std::size(kPrompts)))
    Label11->setText(kPrompts[key]);
  frNome->setFocus();
}

void TForm126::BotaoOKClick() {
  const int key = RadioGroup1->ItemIndex();
  const QString text = frNome->text();
  bool isNumber = false;
  const int number = text.trimmed().toInt(&isNumber);
  // toInt fails on empty text, on letters and on values beyond the int range, so these are refused
  // along with 0, while " 12 " is trimmed and accepted as 12. Past this point a number search
  // therefore has text, and number is usable.
  if (key == kNumero && (!isNumber || number == 0)) {
    DM().MyMessage("Valor inválido.", "OK", platform::TDialogType::Error, this);
    frNome->setFocus();
    return;
  }

  qorvan::TQORVANQuery& query = DM().QueryR();
  FillQuery(query, {"Select * from T04_MATE     ", "Where ", "T04_Desativado = False and ",
                    "T04_Exclusao  is Null      "});
  const std::string typed = text.toStdString();
  std::string pattern;
  // Empty text adds no key condition, so the search lists every active, undeleted material that
  // passes the stock box.
  if (!text.isEmpty()) {
    // Name and observation match anywhere in the column, the codes from their start: "abc" becomes
    // "%abc%" for a name but "abc%" for a bar code. The number is compared for equality and leaves
    // pattern empty. The default branch serves kObservacoes and would also take an index outside
    // the enum.
    switch (key) {
    case kNome:
      query.SQL().Add("and T04_NomeMaterial Like :p00 ");
      pattern = "%" + typed + "%";
      break;
    case kNumOriginal:
      query.SQL().Add("and T04_NumOriginal  Like :p00 ");
      pattern = typed + "%";
      break;
    case kNumero:
      query.SQL().Add("and T04_NumMaterial  =    :p00 ");
      break;
    case kCodBarras:
      query.SQL().Add("and T04_CodBarra     Like :p00 ");
      pattern = typed + "%";
      break;
    case kNCM:
      query.SQL().Add("and T04_NCM          Like :p00 ");
      pattern = typed + "%";
      break;
    default:
      query.SQL().Add("and T04_Obs          Like :p00 ");
      pattern = "%" + typed + "%";
      break;
    }
  }
  // The comparison is strict: with a minimum of 10, a balance of 9 is listed and a balance of 10
  // is not.
  if (CheckBox1->isChecked())
    query.SQL().Add("and T04_EstqMinimo > T04_EstqAtual ");
  query.SQL().Add("Order By T04_NomeMaterial ");
  // This test must stay the same as the one that added the condition, because :p00 exists in the
  // SQL only when there is text. The binding follows the last SQL line, and the number is bound as
  // an integer where the other keys bind text.
  if (!text.isEmpty()) {
    if (key == kNumero)
      Param(query, 0).SetAsInteger(number);
    else
      Param(query, 0).SetAsString(pattern);
  }

  // Dropping the index undoes an earlier title sort, so the new rows appear in the query's name
  // order. The old result is closed before the provider gets the query; if Open then fails, no
  // rows of the previous search remain to be taken as a choice.
  ClientDS1.SetIndexName("");
  ClientDS1.Close();
  DSprovider1.SetDataSet(&query);
  ClientDS1.Open();

  // ClientDS1 is left open but empty, which puts it at its end, so closing the dialog now counts
  // as nothing chosen. Focus returns to the text for another try.
  if (ClientDS1.IsEmpty()) {
    Panel2->hide();
    DM().MyMessage("Nenhuma informação encontrada.", "OK", platform::TDialogType::Error, this);
    frNome->setFocus();
    return;
  }
  ShowResult();
}

// Called only when ClientDS1 has rows, so First() stands on a real one. That row is already the
// result: closing straight after a search, even with Esc, hands the first match to the caller.
void TForm126::ShowResult() {
  struct TLabel {
    const char* Field;
    const char* Label;
  };
  for (const TLabel& label :
       {TLabel{"T04_NumMaterial", "Número"}, TLabel{"T04_NomeMaterial", "Nome do Material"},
        TLabel{"T04_EstqAtual", "Saldo"}, TLabel{"T04_EstqMinimo", "Estq.Mínimo"},
        TLabel{"T04_Custo", "Valor Custo"}, TLabel{"T04_CodBarra", "Cód.Barras"},
        TLabel{"T04_NumOriginal", "Num.Original"}, TLabel{"T04_Local", "Local"}, TLabel{"T04_NCM", "NCM"},
        TLabel{"T04_Obs", "Observações"}})
    ClientDS1.FieldByName(label.Field).SetDisplayLabel(label.Label);
  // Balance and minimum stock share the quantity setting vCasasDecQtd, while the cost below
  // follows vCasasDecVal.
  ClientDS1.FieldByName("T04_EstqAtual")
      .SetDisplayFormat(DecimalsFormat(",0.", DM().vCasasDecQtd).toStdString());
  ClientDS1.FieldByName("T04_EstqMinimo")
      .SetDisplayFormat(DecimalsFormat(",0.", DM().vCasasDecQtd).toStdString());
  ClientDS1.FieldByName("T04_Custo").SetDisplayFormat(DecimalsFormat(",0.", DM().vCasasDecVal).toStdString());
  ClientDS1.First();
  Panel2->show();
  DBGrid1->setFocus();
}

bool TForm126::FormKeyDown(QKeyEvent& key) {
  if (key.key() == Qt::Key_Escape) {
    close();
    return true;
  }
  // Enter closes the dialog only from the grid; from the other controls it returns false, so
  // typing a text and pressing Enter does not end the search.
  if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && DBGrid1->hasFocus()) {
    close();
    return true;
  }
  return false;
}

// The step back has to come before QDialog::done, which ends exec() and lets the caller read
// ClientDS1.
void TForm126::done(int result) {
  // A grid moved past its last row still means that row: the caller must not find the result at its end.
  StepBackOntoLastRow(ClientDS1);
  QDialog::done(result);
}

void TForm126::showEvent(QShowEvent* event) {
  // Placed_ takes the outcome of the centring, so an unsuccessful attempt is repeated at the next
  // show, and after a successful one the dialog keeps the position the user gave it.
  if (!Placed_)
    Placed_ = CentreOnMainWindow(this);
  QDialog::showEvent(event);
}

} // namespace quendor
