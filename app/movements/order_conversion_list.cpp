#include "app/movements/order_conversion_list.h"

#include "app/core/data_module.h"
#include "app/core/register_text.h"
#include "app/core/scratch_query.h"
#include "app/core/template_support.h"

#include <QLayout>

namespace quendor {

namespace order_conversion_list {

// The most rows a document's item list holds.
constexpr int kItemRowLimit = 9999;

} // namespace order_conversion_list

TOrderConversionList::TOrderConversionList(QWidget* parent, const TReceiptSearchKind& kind,
                                           const char* itemLine, const QString& caption, const QString& hint)
    : TForm944(parent), Search(*this, kind), ItemLine_(itemLine) {
  BotaoExclui->setText(caption);
  BotaoExclui->setToolTip(hint);
  DBGrid2 = new platform::TDBGrid(this, "DBGrid2");
  DBGrid2->setFocusPolicy(Qt::NoFocus);
  DBGrid2->hide();
  DataSource2.SetDataSet(&MemTable1);
  DBGrid2->SetDataSource(&DataSource2);
  DBGrid2->SetColumns({{"T18_NumMaterial", "No.Item", {}},
                       {"T04_NomeMaterial", QString::fromUtf8("Itens que compõem este pedido"), {}},
                       {"T18_Qtd", "Qtd.", {}},
                       {"T18_Valor", "Val.Unit.", {}},
                       {"T18_Total", "Total", {}}});
  DBGrid2->SetTotalColumn("T18_Total");
  // Under the result, above the button row.
  if (auto* column = qobject_cast<QBoxLayout*>(layout()))
    column->insertWidget(2, DBGrid2, 1);
  ClientDS1.AfterScroll = [this](platform::TDataSet&) { ClientDS1AfterScroll(); };
}

TOrderConversionList::~TOrderConversionList() {
  ClientDS1.AfterScroll = nullptr;
  // The grid reads DataSource2 and MemTable1, which go before the base class frees the widgets.
  delete DBGrid2;
}

void TOrderConversionList::FormActivate() {
  ActivateList();
}

void TOrderConversionList::BotaoFiltrarClick() {
  DBGrid2->hide();
  Search.Filter();
}

void TOrderConversionList::ClientDS1AfterScroll() {
  if (!ClientDS1.Active() || ClientDS1.Eof()) {
    DBGrid2->hide();
    return;
  }
  try {
    qorvan::TQORVANQuery& query = DM().Query0();
    FillQuery(query,
              {"Select T18_NumEntrada  , T18_NumMaterial, T18_Qtd, T18_Valor, T18_Total, ",
               "       T04_NumOriginal , T04_CodBarra   , T04_NomeMaterial ", "From   T18_ENT2, T04_MATE",
               "Where ", "T18_NumMaterial = T04_NumMaterial and ", ItemLine_, "Order by T04_NomeMaterial"});
    Param(query, 0).SetAsInteger(ClientDS1.FieldByName("T17_NumEntrada").AsInteger());
    query.Open();
    MemTable1.Close();
    MemTable1.FieldDefs().Clear();
    MemTable1.LoadFromDataSet(query, order_conversion_list::kItemRowLimit, true);
    query.Close();
    MemTable1.First();
    const std::string quantity = DecimalsFormat("###,##0.", DM().vCasasDecQtd).toStdString();
    const std::string value = DecimalsFormat("###,##0.", DM().vCasasDecVal).toStdString();
    MemTable1.FieldByName("T18_Qtd").SetDisplayFormat(quantity);
    MemTable1.FieldByName("T18_Valor").SetDisplayFormat(value);
    MemTable1.FieldByName("T18_Total").SetDisplayFormat(value);
    DBGrid2->SetDataSource(&DataSource2);
    DBGrid2->setVisible(!MemTable1.IsEmpty());
  } catch (const std::exception& error) {
    DBGrid2->hide();
    DM().MyMessage(DatabaseQueryMessage(error), "OK", platform::TDialogType::Error, this);
  }
}

void TOrderConversionList::ActOnCurrentRow(const QString& noRow, const QString& question,
                                           const std::function<void(int number)>& act) {
  if (DBGrid1->isHidden())
    return;
  StepBackOntoLastRow(ClientDS1);
  if (!ClientDS1.Active() || ClientDS1.Eof()) {
    DM().MyMessage(noRow, "OK", platform::TDialogType::Error, this);
    frFiltro->setFocus();
    return;
  }
  if (DM().MyMessage(question, "YesNo", platform::TDialogType::Confirmation, this) != platform::kResultYes) {
    DBGrid1->setFocus();
    return;
  }
  act(ClientDS1.FieldByName("T17_NumEntrada").AsInteger());
  frFiltro->setFocus();
}

} // namespace quendor
