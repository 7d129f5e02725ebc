#include "app/movements/requisition_conversion_list.h"

#include "app/core/data_module.h"
#include "app/core/register_text.h"
#include "app/core/scratch_query.h"
#include "app/core/template_support.h"

#include <QLayout>

namespace quendor {

TRequisitionConversionList::TRequisitionConversionList(QWidget* parent, const TRequisitionSearchKind& kind,
                                                       const TRequisitionItemLines& itemLines,
                                                       const QString& hint)
    : TForm944(parent), Search(*this, kind), ItemLines_(itemLines) {
  BotaoExclui->setToolTip(hint);
  DBGrid2 = new platform::TDBGrid(this, "DBGrid2");
  DBGrid2->setFocusPolicy(Qt::NoFocus);
  DBGrid2->hide();
  DataSource2.SetDataSet(&MemTable1);
  DBGrid2->SetDataSource(&DataSource2);
  DBGrid2->SetColumns({{"T20_NumMaterial", "No.Item", {}},
                       {"T04_NomeMaterial", QString::fromUtf8("Itens que compõem esta requisição"), {}},
                       {"T20_Qtd", "Qtd.", {}},
                       {"T20_Valor", "Val.Unit.", {}},
                       {"T20_Total", "Total", {}}});
  DBGrid2->SetTotalColumn("T20_Total");
  // Under the result, above the button row.
  if (auto* column = qobject_cast<QBoxLayout*>(layout()))
    column->insertWidget(2, DBGrid2, 1);
  ClientDS1.AfterScroll = [this](platform::TDataSet&) { ClientDS1AfterScroll(); };
}

TRequisitionConversionList::~TRequisitionConversionList() {
  ClientDS1.AfterScroll = nullptr;
  // The grid reads DataSource2 and MemTable1, which go before the base class frees the widgets.
  delete DBGrid2;
}

void TRequisitionConversionList::FormActivate() {
  ActivateList();
}

void TRequisitionConversionList::BotaoFiltrarClick() {
  DBGrid2->hide();
  Search.Filter();
}

void TRequisitionConversionList::ClientDS1AfterScroll() {
  ItemsCutShort_ = false;
  if (!ClientDS1.Active() || ClientDS1.Eof()) {
    DBGrid2->hide();
    return;
  }
  try {
    qorvan::TQORVANQuery& query = DM().Query0();
    FillQuery(query,
              {ItemLines_.Columns, ItemLines_.MoreColumns, "From   T20_SAI2, T04_MATE", "Where ",
               "T20_NumMaterial = T04_NumMaterial and ", ItemLines_.NumberLine, "Order by T04_NomeMaterial"});
    Param(query, 0).SetAsInteger(ClientDS1.FieldByName("T19_NumSaida").AsInteger());
    query.Open();
    MemTable1.Close();
    MemTable1.FieldDefs().Clear();
    // One row beyond the limit tells a document the list cannot hold whole; that row is not shown.
    MemTable1.LoadFromDataSet(query, MaxItems + 1, true);
    query.Close();
    if (MemTable1.RecordCount() > MaxItems) {
      ItemsCutShort_ = true;
      MemTable1.Last();
      MemTable1.Delete();
    }
    MemTable1.First();
    const std::string quantity = DecimalsFormat("###,##0.", DM().vCasasDecQtd).toStdString();
    const std::string value = DecimalsFormat("###,##0.", DM().vCasasDecVal).toStdString();
    MemTable1.FieldByName("T20_Qtd").SetDisplayFormat(quantity);
    MemTable1.FieldByName("T20_Valor").SetDisplayFormat(value);
    MemTable1.FieldByName("T20_Total").SetDisplayFormat(value);
    DBGrid2->SetDataSource(&DataSource2);
    DBGrid2->setVisible(!MemTable1.IsEmpty());
  } catch (const std::exception& error) {
    DBGrid2->hide();
    DM().MyMessage(DatabaseQueryMessage(error), "OK", platform::TDialogType::Error, this);
  }
}

void TRequisitionConversionList::ActOnCurrentRow(const QString& noRow, const QString& question,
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
  act(ClientDS1.FieldByName("T19_NumSaida").AsInteger());
  frFiltro->setFocus();
}

} // namespace quendor
