/*
 * Keeps an item grid in step with the current row of a result list and guards the action on that
 * row. Each scroll of ClientDS1 reads the row's items through the family's statement into
 * MemTable1, which DBGrid2 shows. ActOnCurrentRow checks the row and asks before the family's
 * action gets the document's number.
 */
#include "app/movements/document_conversion_list.h"

#include "app/core/data_module.h"
#include "app/core/register_text.h"
#include "app/core/scratch_query.h"
#include "app/core/template_support.h"

#include <QLayout>

namespace quendor {

TDocumentConversionList::TDocumentConversionList(QWidget* parent, const char* keyField,
                                                 const TConversionItems& items, const QString& caption,
                                                 const QString& hint)
    : TForm944(parent), KeyField_(keyField), Items_(items) {
  if (!caption.isEmpty())
    BotaoExclui->setText(caption);
  BotaoExclui->setToolTip(hint);
  DBGrid2 = new platform::TDBGrid(this, "DBGrid2");
  DBGrid2->setFocusPolicy(Qt::NoFocus);
  DBGrid2->hide();
  DataSource2.SetDataSet(&MemTable1);
  DBGrid2->SetDataSource(&DataSource2);
  DBGrid2->SetColumns(items.Columns);
  DBGrid2->SetTotalColumn(items.TotalField);
  // Under the result, above the button row.
  if (auto* column = qobject_cast<QBoxLayout*>(layout()))
    column->insertWidget(2, DBGrid2, 1);
  // Set last, when the grid and its data source that the handler uses are in place.
  ClientDS1.AfterScroll = [this](platform::TDataSet&) { ClientDS1AfterScroll(); };
}

TDocumentConversionList::~TDocumentConversionList() {
  // ClientDS1 belongs to the base class and outlives this part of the object; a scroll during its
  // teardown would otherwise call into destroyed members.
  ClientDS1.AfterScroll = nullptr;
  // The grid reads DataSource2 and MemTable1, which go before the base class frees the widgets.
  delete DBGrid2;
}

void TDocumentConversionList::FormActivate() {
  ActivateList();
}

// The old items are hidden first, so they do not stand under a new search that finds nothing.
void TDocumentConversionList::BotaoFiltrarClick() {
  DBGrid2->hide();
  Filter();
}

void TDocumentConversionList::ClientDS1AfterScroll() {
  // Reset before any early return or failure, so the flag never speaks of the previous row.
  ItemsCutShort_ = false;
  if (!ClientDS1.Active() || ClientDS1.Eof()) {
    DBGrid2->hide();
    return;
  }
  try {
    qorvan::TQORVANQuery& query = DM().Query0();
    FillQuery(query, Items_.Statement);
    Param(query, 0).SetAsInteger(ClientDS1.FieldByName(KeyField_).AsInteger());
    query.Open();
    MemTable1.Close();
    MemTable1.FieldDefs().Clear();
    // One row beyond the limit tells a document the list cannot hold whole; that row is not shown.
    MemTable1.LoadFromDataSet(query, MaxItems + 1, true);
    query.Close();
    // With a limit of 9999, a document of 10000 items or more loads 10000 rows, loses the last and
    // sets the flag; one of exactly 9999 stays whole.
    if (MemTable1.RecordCount() > MaxItems) {
      ItemsCutShort_ = true;
      MemTable1.Last();
      MemTable1.Delete();
    }
    MemTable1.First();
    // The formats are applied after every load because the field definitions were cleared for it;
    // reading the decimals here also lets a changed setting show from the next row on.
    const std::string quantity = DecimalsFormat("###,##0.", DM().vCasasDecQtd).toStdString();
    const std::string value = DecimalsFormat("###,##0.", DM().vCasasDecVal).toStdString();
    MemTable1.FieldByName(Items_.QtdField).SetDisplayFormat(quantity);
    MemTable1.FieldByName(Items_.ValorField).SetDisplayFormat(value);
    MemTable1.FieldByName(Items_.TotalField).SetDisplayFormat(value);
    DBGrid2->SetDataSource(&DataSource2);
    DBGrid2->setVisible(!MemTable1.IsEmpty());
  } catch (const std::exception& error) {
    DBGrid2->hide();
    DM().MyMessage(DatabaseQueryMessage(error), "OK", platform::TDialogType::Error, this);
  }
}

void TDocumentConversionList::ActOnCurrentRow(const QString& noRow, const QString& question,
                                              const std::function<void(int number)>& act) {
  if (DBGrid1->isHidden())
    return;
  // Stepping back comes before the Eof test, so a list merely scrolled past its end still has a
  // row to act on.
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
  // The number is read only after Yes, from the row current at that moment.
  act(ClientDS1.FieldByName(KeyField_).AsInteger());
  frFiltro->setFocus();
}

} // namespace quendor
