#include "app/core/list_form_template.h"

#include "app/core/data_module.h"
#include "app/core/template_support.h"
#include "platform/ui/wait_cursor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quendor {

const QString TListFormTemplate::kNoRowsNotice =
    QString::fromUtf8("Não há informações cadastradas que atendam ao filtro solicitado.");

TListFormTemplate::TListFormTemplate(QWidget* parent) : TTabFormTemplate(parent) {
  Panel6 = new QFrame(this);
  Panel6->setObjectName("Panel6");
  Label1 = new QLabel("Filtro: Informe as iniciais do grupo", Panel6);
  Label1->setObjectName("Label1");
  frFiltro = new platform::TTextEdit(Panel6, "frFiltro", 60, true);
  Label1->setBuddy(frFiltro);
  BotaoFiltrar = TemplateButton(Panel6, "BotaoFiltrar", "Filtrar", "Filtrar");
  // The prompt stands over the filter and its button, so that the row keeps room for what a descendant
  // adds beside them (its search keys, its options) on a narrow screen.
  auto* field = new QHBoxLayout;
  field->addWidget(frFiltro, 1);
  field->addWidget(BotaoFiltrar);
  auto* prompt = new QVBoxLayout;
  prompt->addWidget(Label1);
  prompt->addLayout(field);
  prompt->addStretch();
  auto* filter = new QHBoxLayout(Panel6);
  filter->addLayout(prompt, 1);

  ListArea = new QWidget(this);
  frAviso = new QLabel(ListArea);
  frAviso->setObjectName("frAviso");
  frAviso->setAlignment(Qt::AlignCenter);
  DBGrid1 = new platform::TDBGrid(ListArea, "DBGrid1");
  DBGrid1->hide();
  // The notice lies under the grid, so a shown grid covers an old notice.
  auto* area = new QGridLayout(ListArea);
  area->setContentsMargins(0, 0, 0, 0);
  area->addWidget(frAviso, 0, 0);
  area->addWidget(DBGrid1, 0, 0);
  DBGrid1->raise();

  DataSource1.SetDataSet(&ClientDS1);
  ClientDS1.SetProvider(&DSProvider1);
  DBGrid1->SetDataSource(&DataSource1);
  DBGrid1->EnableTitleSort();
  EnterAsTabOffWhileFocused(JvEnterAsTab1, DBGrid1);

  connect(BotaoFiltrar, &QPushButton::clicked, this, [this] { BotaoFiltrarClick(); });
  connect(DBGrid1, &platform::TDBGrid::KeyDown, this,
          [this](int key, Qt::KeyboardModifiers modifiers) { DBGrid1KeyDown(key, modifiers); });
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { DBGrid1DblClick(); });
}

TListFormTemplate::~TListFormTemplate() {
  // The grid reads DataSource1 and ClientDS1, which go before the base class frees the widgets.
  delete ListArea;
}

void TListFormTemplate::DBGrid1KeyDown(int, Qt::KeyboardModifiers) {
  // Ctrl+Del never reaches a row: the grid swallows it.
}

void TListFormTemplate::ConfiguraGrid(platform::TClientDataSet& vQuery) {
  DBGrid1->SetDataSource(&DataSource1);
  if (!vQuery.Active() || vQuery.Eof()) {
    DBGrid1->hide();
    frAviso->setText(kNoRowsNotice);
    frFiltro->setFocus();
  } else {
    DBGrid1->show();
    DBGrid1->setFocus();
  }
}

void TListFormTemplate::LoadClientDS(qorvan::TQORVANQuery& query, const std::string& keyField,
                                     bool keepSort) {
  int remembered = 0;
  try {
    if (!keyField.empty() && ClientDS1.Active() && !ClientDS1.Eof())
      remembered = ClientDS1.FieldByName(keyField).AsInteger();
    {
      platform::TWaitCursor wait;
      ClientDS1.Close();
      if (!keepSort) {
        ClientDS1.IndexDefs().Clear();
        ClientDS1.SetIndexName("");
      }
      DSProvider1.SetDataSet(&query);
      ClientDS1.Open();
    }
    if (remembered <= 0 || !ClientDS1.Locate(keyField, platform::TVariant(remembered), {}))
      ClientDS1.First();
  } catch (const std::exception& error) {
    DM().MyMessage(DatabaseQueryMessage(error), "OK", platform::TDialogType::Error, this);
    frFiltro->setFocus();
  }
  ConfiguraGrid(ClientDS1);
}

} // namespace quendor
