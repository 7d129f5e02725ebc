#pragma once

// Export of a dataset to a spreadsheet file (the Office Open XML workbook format, through
// libxlsxwriter): a row of column titles, a blank row, then one row per record from the first. Text cells
// are strings (never formulas), numbers are numbers, dates and times are dd/mm/yyyy text, Booleans are
// "True" or "False"; null fields leave their cell empty. The dataset's controls are held still during
// the export and it is back on its row afterwards. UI thread only.

#include "platform/data/dataset.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// How a column's cells are written. Standard: as the header above says. RealDate: a date field as a
// date cell the spreadsheet can compute with (its serial day, shown dd/mm/yyyy). Decimals: a number
// rounded half away from zero to `Decimals` places and shown with exactly that many.
enum class TExportCell { Standard, RealDate, Decimals };

struct TExportColumn {
  std::string FieldName;
  std::string Title;
  TExportCell Cell = TExportCell::Standard;
  int Decimals = 0; // 0 to 15, for TExportCell::Decimals
};

// Raised when the export cannot be written; the text says why.
class ESpreadsheetExportError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Writes `dataSet` (open) to `fileName`, which must not exist: an existing file is never overwritten,
// and the name is claimed before anything is written, so two exports cannot both take it. With no
// columns every field is exported in order under its display label; a listed field the dataset does
// not have gives an empty column under its title.
void ExportDataSetToSpreadsheet(TDataSet& dataSet, const std::string& fileName,
                                const std::vector<TExportColumn>& columns = {});

} // namespace platform
