/*
 * Carries a stored document from the list to the edit page and back. OpenDocument loads the items
 * into MemTable1 and remembers them in LoadedItems_, the family fills its header from the list
 * row, and FinishChange ends a successful save. The number in frNumero ties the steps together: it
 * is the parameter of the item statement and the number of the note.
 */
#include "app/movements/alteration_form_base.h"

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "app/movements/item_list.h"
#include "platform/ui/date_convert.h"

#include <QApplication>
#include <utility>

namespace quendor {

const QString TAlterationFormBase::kTooManyItems =
    QString::fromUtf8("Este documento possui mais de 9.999 itens e não pode ser alterado nesta tela.");

TAlterationFormBase::TAlterationFormBase(QWidget* parent, std::string keyField)
    : TItemBlockForm<TForm942>(parent), KeyField_(std::move(keyField)) {
}

// The items are dropped before the test of vProgramaAberto, so this happens even when the rest is
// skipped.
void TAlterationFormBase::FormActivate() {
  TForm942::FormActivate();
  // Nothing of a change left unsaved survives the return to the list.
  ClearItems();
  if (!DM().vProgramaAberto)
    return;
  // The balance keeps its three decimals on the alteration tabs.
  ApplySettingsFormats(false);
  ActivateHeader();
  ActivateList();
}

void TAlterationFormBase::BotaoCancelaClick() {
  CancelToList(KeyField_);
}

// Text that is empty or no number gives 0, as toInt does.
int TAlterationFormBase::DocumentNumber() const {
  return frNumero->text().toInt();
}

bool TAlterationFormBase::OpenDocument(const std::vector<std::string>& itemStatement) {
  if (!BeginAlteration(KeyField_))
    return false;
  if (GroupBox2 != nullptr)
    ClearItemInputs();
  // An empty refusal means success. Both the row limit and an exception set it, so they share one
  // way out below.
  QString refusal;
  try {
    if (!LoadRows(itemStatement, MemTable1))
      refusal = kTooManyItems;
  } catch (const std::exception& error) {
    // A failure halfway through may leave some rows in the table; they must not stay as if they
    // were the whole document.
    ClearItems();
    refusal = DatabaseAccessMessage(error);
  }
  if (refusal.isEmpty()) {
    // Taken only after a full load, so it shows the stored items before the user changes any. The
    // walk ends past the last row, hence the First that follows.
    LoadedItems_.clear();
    for (MemTable1.First(); !MemTable1.Eof(); MemTable1.Next())
      LoadedItems_.emplace_back(MemTable1.FieldByName(kMemNumMaterial).AsInteger(),
                                MemTable1.FieldByName(kMemQtd).AsFloat());
    MemTable1.First();
    return true;
  }
  DM().MyMessage(refusal, "OK", platform::TDialogType::Error, this);
  // This is the template's own cancel, called by name so that the override with its CancelToList
  // does not run.
  TForm942::BotaoCancelaClick();
  return false;
}

// The statement is opened before the table is emptied, so one that fails to open leaves the
// table's rows as they were.
bool TAlterationFormBase::LoadRows(const std::vector<std::string>& statement, platform::TMemTable& table) {
  qorvan::TQORVANQuery& query = DM().Query1();
  FillQuery(query, statement);
  Param(query, 0).SetAsInteger(DocumentNumber());
  query.Open();
  table.EmptyTable();
  int rows = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    // Tested before the append: with a limit of 9999, exactly 9999 rows load and the 10000th
    // refuses the document.
    if (rows == MaxItems) {
      table.EmptyTable();
      query.Close();
      return false;
    }
    ++rows;
    table.Append();
    // Columns are matched by name. A missing or null column gets an empty name or a zero for the
    // fields listed here; other fields stay as Append left them.
    for (platform::TField* field : table.Fields().Items()) {
      const std::string& name = field->FieldName();
      platform::TField* column = query.FindField(name);
      if (column != nullptr && !column->IsNull())
        field->SetValue(column->Value());
      else if (name == kMemMaterial)
        field->SetAsString(std::string());
      else if (name == kMemQtd || name == kMemValor || name == kMemTotal)
        field->SetAsFloat(0);
      else if (name == kMemNumMaterial || name == kMemNumKit || name == kMemQtdKit || name == kMemSequencial)
        field->SetAsInteger(0);
    }
    table.Post();
  }
  query.Close();
  table.First();
  return true;
}

QString TAlterationFormBase::RowText(const std::string& field) const {
  return QString::fromStdString(ClientDS1.FieldByName(field).AsString());
}

int TAlterationFormBase::RowInteger(const std::string& field) const {
  return ClientDS1.FieldByName(field).AsInteger();
}

// A null column gives an invalid QDate, which callers must expect.
QDate TAlterationFormBase::RowDate(const std::string& field) const {
  const platform::TField& column = ClientDS1.FieldByName(field);
  return column.IsNull() ? QDate() : platform::ToQDate(column.AsDateTime());
}

// The note takes its number from frNumero, so it is shown before the return to the list.
void TAlterationFormBase::FinishChange(const QString& message) {
  DM().MyMessage(message, "OK", platform::TDialogType::Information, this);
  ShowNote(DocumentNumber());
  BotaoCancelaClick();
}

} // namespace quendor
