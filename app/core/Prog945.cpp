/*
 * Lays out a modal search dialog and hands the choice to its caller through the state of
 * MemTable1. A search gives its query to LoadMemTable, and the loaded rows reach the grid through
 * DataSource1. Accepting leaves the table open on its current row, while cancelling goes through
 * BotaoFecharClick, which closes it first.
 */
#include "app/core/Prog945.h"

#include "app/core/data_module.h"
#include "app/core/template_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace quendor {

// CustomizeWindowHint drops the default window decorations, so only the title asked for here
// remains.
TForm945::TForm945(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("Form945");
  setWindowTitle("Modelo de Consulta Moldal");
  setModal(true);

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Label11 = new QLabel("Informe as iniciais ...", Panel1);
  Label11->setObjectName("Label11");
  frNome = new platform::TTextEdit(Panel1, "frNome", 50, true);
  Label11->setBuddy(frNome);
  BotaoFiltrar = TemplateButton(Panel1, "BotaoFiltrar", "Filtrar", "Filtrar");
  BotaoFechar = TemplateButton(Panel1, "BotaoFechar", "Fechar");
  auto* search = new QHBoxLayout(Panel1);
  search->addWidget(Label11);
  search->addWidget(frNome, 1);
  search->addWidget(BotaoFiltrar);
  search->addWidget(BotaoFechar);

  Panel2 = new QFrame(this);
  Panel2->setObjectName("Panel2");
  DBGrid1 = new platform::TDBGrid(Panel2, "DBGrid1");
  BotaoOK = TemplateButton(Panel2, "BotaoOK", "OK", "Seleciona registro.");
  auto* result = new QVBoxLayout(Panel2);
  result->setContentsMargins(0, 0, 0, 0);
  result->addWidget(DBGrid1, 1);
  auto* foot = new QHBoxLayout;
  foot->addStretch();
  foot->addWidget(BotaoOK);
  result->addLayout(foot);
  Panel2->hide();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel1);
  layout->addWidget(Panel2, 1);
  resize(720, 460);

  DataSource1.SetDataSet(&MemTable1);
  DBGrid1->SetDataSource(&DataSource1);
  DBGrid1->EnableTitleSort();
  JvEnterAsTab1 = new platform::TEnterAsTab(this);
  // Enter must reach the grid's KeyDown handler below as a choice, not move the focus on as Tab
  // would.
  EnterAsTabOffWhileFocused(JvEnterAsTab1, DBGrid1);
  PreviewKeys(this, [this](QKeyEvent& key) { return FormKeyDown(key); });

  connect(BotaoFiltrar, &QPushButton::clicked, this, [this] { BotaoFiltrarClick(); });
  connect(BotaoFechar, &QPushButton::clicked, this, [this] { BotaoFecharClick(); });
  connect(BotaoOK, &QPushButton::clicked, this, [this] { BotaoOKClick(); });
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { BotaoOKClick(); });
  connect(DBGrid1, &platform::TDBGrid::KeyDown, this, [this](int key, Qt::KeyboardModifiers) {
    // Key_Return is the main Enter key and Key_Enter the one on the keypad.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
      BotaoOKClick();
  });
  frNome->setFocus();
}

TForm945::~TForm945() {
  // The grid reads DataSource1 and MemTable1, which go before the base class frees the widgets.
  delete Panel2;
}

void TForm945::BotaoOKClick() {
  // isVisibleTo leaves the dialog's own visibility out: with Panel2 hidden it is false, so rows
  // from an earlier search can't be chosen.
  if (DBGrid1->isVisibleTo(this) && MemTable1.Active() && MemTable1.RecordCount() > 0)
    QDialog::accept();
}

void TForm945::BotaoFecharClick() {
  MemTable1.Close();
  // The qualified call is needed: a plain reject() would run the override below, which calls
  // BotaoFecharClick again without end.
  QDialog::reject();
}

void TForm945::reject() {
  BotaoFecharClick();
}

int TForm945::LoadMemTable(qorvan::TQORVANQuery& query) {
  query.Open();
  MemTable1.LoadFromDataSet(query, kRowLimit, true);
  return MemTable1.RecordCount();
}

bool TForm945::FormKeyDown(QKeyEvent& key) {
  if (key.key() != Qt::Key_Escape)
    return false;
  BotaoFecharClick();
  return true;
}

void TForm945::showEvent(QShowEvent* event) {
  // Placed_ keeps the result, so a failed centring is tried again at the next show, and a
  // successful one is not repeated.
  if (!Placed_)
    Placed_ = CentreOnMainWindow(this);
  QDialog::showEvent(event);
}

} // namespace quendor
