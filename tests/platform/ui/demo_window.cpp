#include "tests/platform/ui/demo_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace platform::testing {

TDemoForm::TDemoForm() {
  setObjectName("TForm220");
  auto* layout = new QVBoxLayout(this);
  auto* header = new QGroupBox(" Cabeçalho ", this);
  auto* grid = new QGridLayout(header);
  auto add = [&](int row, const QString& label, QWidget* edit) {
    grid->addWidget(new QLabel(label, header), row, 0);
    grid->addWidget(edit, row, 1);
  };
  frNF = new TTextEdit(header, "frNF", 40, true);
  frData = new TDateEdit(header, "frData");
  frObs = new TTextEdit(header, "frObs", 40, true);
  frMargem = new TSpinEdit(header, "frMargem", 10, 90, 10);
  frDestino1 = new TFolderEdit(header, "frDestino1");
  add(0, "Doc. de Compra", frNF);
  add(1, "Data", frData);
  add(2, "Observações", frObs);
  add(3, "Margem Superior nos relatórios", frMargem);
  add(4, "Nome da pasta aonde será gravado o arquivo", frDestino1);
  layout->addWidget(header);

  auto* items = new QGroupBox(" Itens que compõem a entrada ", this);
  auto* itemGrid = new QGridLayout(items);
  frQtd = new TCalcEdit(items, "frQtd");
  frValor = new TCalcEdit(items, "frValor");
  frQtd->SetValue(1);
  itemGrid->addWidget(new QLabel("Quantidade", items), 0, 0);
  itemGrid->addWidget(frQtd, 0, 1);
  itemGrid->addWidget(new QLabel("Valor Unitário", items), 1, 0);
  itemGrid->addWidget(frValor, 1, 1);
  layout->addWidget(items);
  layout->addStretch(1);
  enterAsTab = new TEnterAsTab(this);
}

TDemoWindow::TDemoWindow() {
  setObjectName("TForm000");
  setWindowTitle("Quendor 9");
  resize(1008, 691);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  actions = new TActionList(this);
  include = actions->Add("ENT_EntradaNumero_Inc", "Inclusão de Entradas - Por Número", "03 Entradas",
                         QKeySequence("Ctrl+N"));
  remove = actions->Add("ENT_Entrada_Exc", "Exclusão de Entradas", "03 Entradas", QKeySequence("Ctrl+E"));
  backup = actions->Add("FER_Backup", "Realiza Cópia de Segurança (Backup)", "18 Ferramentas");
  ribbon = new TRibbon(central);
  QWidget* principal = ribbon->AddPage("AdvToolBarPager11", "Principal");
  ribbon->AddPage("AdvPage1", "Relatórios");
  QWidget* tools = ribbon->AddPage("AdvToolBarPager12", "Ferramentas");
  ribbon->AddMenuButton(ribbon->AddGroup(principal, "Lançamentos"), "BotaoEntradas", "Entradas",
                        {include, nullptr, remove});
  ribbon->AddActionButton(ribbon->AddGroup(tools, "Usuários, Backup e Restore"), "BotaoBackup", backup);
  ribbon->SetActivePage("AdvToolBarPager11");
  tabs = new TDocumentTabs(central);
  layout->addWidget(ribbon);
  layout->addWidget(tabs, 1);
  setCentralWidget(central);
  QObject::connect(include, &QAction::triggered, this, [this] { OpenForm(); });
}

TDemoForm* TDemoWindow::OpenForm() {
  return static_cast<TDemoForm*>(
      tabs->OpenInTab(include->text(), [] { return std::unique_ptr<QWidget>(new TDemoForm); }));
}

} // namespace platform::testing
