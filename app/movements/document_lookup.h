#pragma once

// The search of the look-up dialogs of stored documents (orders, receipts, loans, ...), all built on
// TForm945: the text typed in frNome, followed by "%", is the one parameter p00 of the dialog's
// statement on TDM.QueryR (a name or a note number that begins with it); the rows found are loaded
// into MemTable1 and shown in DBGrid1 under the dialog's column titles. UI thread only.

#include "app/core/Prog945.h"
#include "platform/ui/dataset_model.h"

#include <QString>
#include <string>
#include <vector>

namespace quendor {

struct TDocumentSearch {
  // Shown when frNome holds nothing but blanks.
  QString Empty;
  // The statement, one line at a time.
  std::vector<std::string> Lines;
  // The grid's columns: field and display label.
  std::vector<platform::TGridColumn> Columns;
};

// BotaoFiltrarClick of a document look-up: a blank text is refused with search.Empty; no row hides
// Panel2 and says "Nenhuma informação encontrada."; otherwise the grid shows the rows and takes the
// focus. A database failure is told with the query failure message and leaves the list as it was.
void SearchDocuments(TForm945& dialog, const TDocumentSearch& search);

// Shows `dialog` modally and gives the `field` of the row chosen (MemTable1 still open), or 0.
int ChooseDocument(TForm945& dialog, const std::string& field);

} // namespace quendor
