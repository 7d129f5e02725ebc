/*
 * Fills the dialog's MemTable1 with the rows that match the typed text and later reads the chosen
 * key from that table's current row.
 */
#include "app/movements/document_lookup.h"

#include "app/core/data_module.h"

namespace quendor {

namespace {

void Tell(TForm945& dialog, const QString& message) {
  DM().MyMessage(message, "OK", platform::TDialogType::Error, &dialog);
  dialog.frNome->setFocus();
}

} // namespace

void SearchDocuments(TForm945& dialog, const TDocumentSearch& search) {
  if (dialog.frNome->text().trimmed().isEmpty()) {
    Tell(dialog, search.Empty);
    return;
  }
  int found = 0;
  try {
    qorvan::TQORVANQuery& query = DM().QueryR();
    query.Close();
    query.SQL().Clear();
    for (const std::string& line : search.Lines)
      query.SQL().Add(line);
    // Only the blank test trims; the typed text goes into the pattern as it is, so "12" searches
    // for "12%" and " 12" for " 12%".
    query.ParamByName("p00").SetAsString((dialog.frNome->text() + "%").toStdString());
    found = dialog.LoadMemTable(query);
  } catch (const std::exception& error) {
    Tell(dialog, DatabaseQueryMessage(error));
    return;
  }
  if (found == 0) {
    dialog.Panel2->hide();
    Tell(dialog, "Nenhuma informação encontrada.");
    return;
  }
  // A column whose field is not among the loaded rows is skipped, as FindField then gives null.
  for (const platform::TGridColumn& column : search.Columns)
    if (platform::TField* field = dialog.MemTable1.FindField(column.FieldName))
      field->SetDisplayLabel(column.Title.toStdString());
  dialog.DBGrid1->SetColumns(search.Columns);
  dialog.Panel2->show();
  dialog.DBGrid1->setFocus();
}

int ChooseDocument(TForm945& dialog, const std::string& field) {
  dialog.exec();
  // A MemTable1 that is not open means there is no row to read, so callers must take 0 as no
  // choice.
  if (!dialog.MemTable1.Active())
    return 0;
  return dialog.MemTable1.FieldByName(field).AsInteger();
}

} // namespace quendor
