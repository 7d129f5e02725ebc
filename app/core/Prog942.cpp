/*
 * Builds the two-tab frame of the alteration screens and moves between selecting a record and
 * editing it. Descendants override the virtual click methods and call the helpers ActivateList,
 * BeginAlteration and CancelToList from them. The helpers therefore call this class's own versions
 * by qualified name where a virtual call would lead back into the override. The key of the record
 * being edited travels through the hidden frNumero, from BeginAlteration to CancelToList.
 */
#include "app/core/Prog942.h"

#include "app/core/template_support.h"
#include "platform/data/variant.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quendor {

TForm942::TForm942(QWidget* parent) : TListFormTemplate(parent) {
  setObjectName("Form942");
  setWindowTitle(QString::fromUtf8("Modelo de Cadastramento - Alteração"));

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");

  TabSheet1 = new QWidget(PageControl1);
  TabSheet1->setObjectName("TabSheet1");
  Panel2 = new QFrame(TabSheet1);
  Panel2->setObjectName("Panel2");
  Panel2->setFrameShape(QFrame::StyledPanel);
  BotaoAltera = TemplateButton(Panel2, "BotaoAltera", "Altera");
  BotaoFechar = TemplateButton(Panel2, "BotaoFechar", "Fechar");
  auto* listButtons = new QHBoxLayout(Panel2);
  listButtons->addWidget(BotaoAltera);
  listButtons->addStretch();
  listButtons->addWidget(BotaoFechar);
  auto* list = new QVBoxLayout(TabSheet1);
  // Panel6 and ListArea come from the base class; adding them to this layout places them on the
  // list tab.
  list->addWidget(Panel6);
  list->addWidget(ListArea, 1);
  list->addWidget(Panel2);

  TabSheet2 = new QWidget(PageControl1);
  TabSheet2->setObjectName("TabSheet2");
  Panel3 = new QFrame(TabSheet2);
  Panel3->setObjectName("Panel3");
  GroupBox1 = new QGroupBox(Panel3);
  GroupBox1->setObjectName("GroupBox1");
  PlaceInputGroup(Panel3, GroupBox1);
  frNumero = new platform::TTextEdit(Panel3, "frNumero");
  frNumero->hide();
  Panel1 = new QFrame(TabSheet2);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameShape(QFrame::StyledPanel);
  BotaoOK = TemplateButton(Panel1, "BotaoOK", "OK", QString::fromUtf8("Efetiva a alteração do registro."));
  BotaoCancela = TemplateButton(Panel1, "BotaoCancela", "Cancela",
                                QString::fromUtf8("Cancela a alteração do registro."));
  BotaoFechar2 = TemplateButton(Panel1, "BotaoFechar2", "Fechar");
  auto* editButtons = new QHBoxLayout(Panel1);
  editButtons->addWidget(BotaoOK);
  editButtons->addWidget(BotaoCancela);
  editButtons->addStretch();
  editButtons->addWidget(BotaoFechar2);
  auto* edit = new QVBoxLayout(TabSheet2);
  edit->addWidget(Panel3, 1);
  edit->addWidget(Panel1);

  PageControl1->addTab(TabSheet1, QString::fromUtf8("Seleção"));
  PageControl1->addTab(TabSheet2, QString::fromUtf8("Alteração"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(PageControl1);

  connect(BotaoAltera, &QPushButton::clicked, this, [this] { BotaoAlteraClick(); });
  connect(BotaoFechar, &QPushButton::clicked, this, [this] { BotaoFecharClick(); });
  connect(BotaoOK, &QPushButton::clicked, this, [this] { BotaoOKClick(); });
  connect(BotaoCancela, &QPushButton::clicked, this, [this] { BotaoCancelaClick(); });
  connect(BotaoFechar2, &QPushButton::clicked, this, [this] { BotaoFecharClick(); });
  // Connected after both tabs were added, so the change of current tab during construction does
  // not run the handler. Comparing widgets rather than positions keeps the test independent of the
  // tab order.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    if (PageControl1->widget(index) == TabSheet1)
      PageControl1Change();
  });

  TForm942::BotaoCancelaClick();
}

void TForm942::FormActivate() {
  // Qualified so that activation only resets the tabs; a descendant's override may also search
  // again and move the current row.
  TForm942::BotaoCancelaClick();
}

void TForm942::BotaoAlteraClick() {
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), true);
  PageControl1->setCurrentWidget(TabSheet2);
}

void TForm942::BotaoCancelaClick() {
  // Leaving the edit tab emits currentChanged, which runs PageControl1Change at once. When the
  // list tab is already current there is no signal, so the edit tab is hidden explicitly below.
  PageControl1->setCurrentWidget(TabSheet1);
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), false);
}

void TForm942::PageControl1Change() {
  // isHidden reflects the grid's own state. isVisible would also be false just because the tab or
  // the window around it is not showing.
  BotaoAltera->setVisible(!DBGrid1->isHidden());
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), false);
  if (!DBGrid1->isHidden())
    DBGrid1->setFocus();
  else
    frFiltro->setFocus();
}

void TForm942::DBGrid1KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // The base handles the key first; then Return or the keypad's Enter makes a virtual call, which
  // reaches the descendant's copying of the row.
  TListFormTemplate::DBGrid1KeyDown(key, modifiers);
  if (key == Qt::Key_Return || key == Qt::Key_Enter)
    BotaoAlteraClick();
}

void TForm942::ActivateList() {
  if (!DBGrid1->isHidden()) {
    // Must stay qualified: this helper is called from a descendant's FormActivate, and a virtual
    // call would re-enter it without end.
    TForm942::FormActivate();
    BotaoFiltrarClick();
  } else {
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), false);
    frFiltro->setFocus();
  }
}

bool TForm942::BeginAlteration(const std::string& keyField) {
  if (DBGrid1->isHidden())
    return false;
  TForm942::BotaoAlteraClick();
  // The key is kept as decimal text, so 17 becomes "17" and CancelToList turns it back into 17 to
  // find the row.
  frNumero->setText(QString::number(ClientDS1.FieldByName(keyField).AsInteger()));
  return true;
}

void TForm942::CancelToList(const std::string& keyField) {
  TForm942::BotaoCancelaClick();
  // The search comes before Locate because the row has to be found in the refreshed data. The grid
  // is tested again afterwards, since there is no row to select when it is hidden.
  BotaoFiltrarClick();
  if (DBGrid1->isHidden())
    return;
  // If the record no longer matches the filter, Locate fails and the first row becomes current.
  // Text that is not a number converts to 0 and is searched for as key 0.
  if (!ClientDS1.Locate(keyField, platform::TVariant(frNumero->text().toInt()), {}))
    ClientDS1.First();
}

} // namespace quendor
