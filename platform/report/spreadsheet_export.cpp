/*
 * Walks a dataset once and writes it to a workbook that takes its final name by a rename at the
 * very end. The target name is claimed first, libxlsxwriter then writes to a temporary file beside
 * it, and the rename waits until the workbook has closed without error. Fields and cell formats
 * are looked up before the walk and share one index with the column list, so writing a record
 * needs no search by name. An exception on the way unwinds through the workbook closer and then
 * the file claim, which removes both files.
 */
#include "platform/report/spreadsheet_export.h"

#include "engine/runtime/date_time.h"
#include "platform/report/report_dataset_pipeline.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Closes a workbook abandoned by an exception. The library's result is dropped because the file is
// about to be deleted; the normal path releases the pointer first and checks the close itself.
struct TWorkbookCloser {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

// The file name, claimed by creating it empty (never an existing file), and the temporary file beside
// it that the workbook is written to; both are removed unless Commit renames the one over the other.
class TClaimedFile {
public:
  explicit TClaimedFile(const std::string& fileName) : FName(fileName) {
    // O_EXCL makes the existence test and the creation one step, leaving no gap in which another
    // process could take the name.
    const int fd = open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST)
        throw ESpreadsheetExportError("the file '" + fileName + "' already exists");
      throw ESpreadsheetExportError("the file '" + fileName + "' cannot be created: " + std::strerror(errno));
    }
    close(fd);
    FClaimed = true;
    std::string pattern = fileName + ".XXXXXX";
    // mkostemp replaces the six X's in place, so `pattern` then holds the real name. Staying in
    // the target's directory keeps both names on one file system, which rename needs.
    const int temporary = mkostemp(pattern.data(), O_CLOEXEC);
    if (temporary < 0) {
      // Saved first, since unlink may overwrite errno. The claimed file is removed by hand because
      // a destructor does not run for an object whose constructor throws.
      const int error = errno;
      unlink(FName.c_str());
      throw ESpreadsheetExportError("the file '" + fileName + "' cannot be written: " + std::strerror(error));
    }
    close(temporary);
    FTemporary = pattern;
  }
  ~TClaimedFile() {
    if (!FTemporary.empty())
      unlink(FTemporary.c_str());
    if (FClaimed)
      unlink(FName.c_str());
  }
  TClaimedFile(const TClaimedFile&) = delete;
  TClaimedFile& operator=(const TClaimedFile&) = delete;

  const std::string& Temporary() const { return FTemporary; }
  void Commit() {
    // Replaces the empty claimed file in one step, so whoever opens the name finds either the
    // empty file or the whole workbook.
    if (rename(FTemporary.c_str(), FName.c_str()) != 0)
      throw ESpreadsheetExportError("the file '" + FName + "' cannot be written: " + std::strerror(errno));
    // Cleared after the rename has succeeded; a failed one throws above and leaves the destructor
    // both files to remove.
    FTemporary.clear();
    FClaimed = false;
  }

private:
  std::string FName;
  std::string FTemporary;
  bool FClaimed = false;
};

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string DateText(double value) {
  int32_t year = 0, month = 0, day = 0;
  // The floor drops the time of day: 2.75 becomes day 2, which counted from 30 December 1899 is
  // 01/01/1900.
  qorvan::DecodeDate(std::floor(value), year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
  return text;
}

std::string TimeText(double value) {
  // Takes the fraction of the day to the nearest second: 0.75 gives 64800, hence 18:00:00. The
  // remainder keeps the hour within 0 to 23.
  const long long seconds = std::llround((value - std::floor(value)) * 86400.0) % 86400;
  return TwoDigits(static_cast<int>(seconds / 3600)) + ":" + TwoDigits(static_cast<int>(seconds / 60 % 60)) +
         ":" + TwoDigits(static_cast<int>(seconds % 60));
}

void Check(lxw_error error, const std::string& fileName) {
  if (error != LXW_NO_ERROR)
    throw ESpreadsheetExportError("the file '" + fileName + "' cannot be written: " + lxw_strerror(error));
}

// The cell format of a column written as a real date or with fixed decimals; null for a standard one.
lxw_format* ColumnFormat(lxw_workbook* workbook, const TExportColumn& column) {
  if (column.Cell == TExportCell::Standard)
    return nullptr;
  // The workbook owns the format and frees it when it closes.
  lxw_format* format = workbook_add_format(workbook);
  if (format == nullptr)
    throw ESpreadsheetExportError("the workbook cannot take a cell format");
  if (column.Cell == TExportCell::RealDate) {
    format_set_num_format(format, "dd/mm/yyyy");
    return format;
  }
  // Tested before the pattern is built, where a negative count would turn into a huge string
  // length.
  if (column.Decimals < 0 || column.Decimals > 15)
    throw ESpreadsheetExportError("the column '" + column.FieldName + "' asks for " +
                                  std::to_string(column.Decimals) + " decimals (0 to 15)");
  // 3 decimals give "0.000"; 0 decimals give "0", with no point left hanging.
  const std::string pattern = column.Decimals == 0 ? "0" : "0." + std::string(column.Decimals, '0');
  format_set_num_format(format, pattern.c_str());
  return format;
}

// `value` rounded half away from zero to `decimals` places.
double RoundTo(double value, int decimals) {
  // With 2 decimals, 1234.567 becomes 123456.7, rounds to 123457 and comes back as 1234.57.
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

void WriteCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const TField& field,
               const TExportColumn& spec, lxw_format* format, const std::string& fileName) {
  // The three memo types are let through as text; other blobs leave the cell empty, as a null
  // does.
  if (field.IsNull() || (field.IsBlob() && field.DataType() != ftMemo && field.DataType() != ftFmtMemo &&
                         field.DataType() != ftWideMemo))
    return;
  // The column's own setting is tried before the field's type, so a RealDate or Decimals column
  // converts the field whatever type it has.
  if (spec.Cell == TExportCell::RealDate) {
    // The spreadsheet's serial days count from the same 30 December 1899 as the date-time value.
    Check(worksheet_write_number(sheet, row, column, std::floor(field.AsDateTime()), format), fileName);
    return;
  }
  if (spec.Cell == TExportCell::Decimals) {
    Check(worksheet_write_number(sheet, row, column, RoundTo(field.AsFloat(), spec.Decimals), format),
          fileName);
    return;
  }
  switch (field.DataType()) {
  case ftDate:
    Check(worksheet_write_string(sheet, row, column, DateText(field.AsDateTime()).c_str(), nullptr),
          fileName);
    return;
  case ftTime:
    Check(worksheet_write_string(sheet, row, column, TimeText(field.AsDateTime()).c_str(), nullptr),
          fileName);
    return;
  case ftDateTime:
  case ftTimeStamp: {
    const double value = field.AsDateTime();
    std::string text = DateText(value);
    // A whole day prints the date alone: 2.0 gives "01/01/1900" and 2.5 gives "01/01/1900
    // 12:00:00".
    if (value != std::floor(value))
      text += " " + TimeText(value);
    Check(worksheet_write_string(sheet, row, column, text.c_str(), nullptr), fileName);
    return;
  }
  default:
    break;
  }
  // The remaining types take the report engine's conversion, which decides between a number cell
  // and a text cell.
  const TReportValue value = ReportValueOf(field);
  if (value.Kind == TReportValue::TKind::Number)
    Check(worksheet_write_number(sheet, row, column, value.Number, nullptr), fileName);
  else
    Check(worksheet_write_string(sheet, row, column, value.Text.c_str(), nullptr), fileName);
}

} // namespace

void ExportDataSetToSpreadsheet(TDataSet& dataSet, const std::string& fileName,
                                const std::vector<TExportColumn>& columns) {
  // Tested before the name is claimed, so a closed dataset leaves nothing on disk.
  if (!dataSet.Active())
    throw ESpreadsheetExportError("the dataset to export is not open");
  std::vector<TExportColumn> exported = columns;
  if (exported.empty())
    for (const std::string& name : dataSet.GetFieldNames())
      exported.push_back({name, dataSet.FieldByName(name).DisplayLabel()});

  // Declared before the workbook so that it is destroyed after it: the workbook must finish with
  // the temporary file before that file is removed.
  TClaimedFile file(fileName);
  std::unique_ptr<lxw_workbook, TWorkbookCloser> workbook(workbook_new(file.Temporary().c_str()));
  if (!workbook)
    throw ESpreadsheetExportError("the file '" + fileName + "' cannot be written");
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), nullptr);
  if (sheet == nullptr)
    throw ESpreadsheetExportError("the file '" + fileName + "' cannot be written");

  std::vector<const TField*> fields;
  std::vector<lxw_format*> formats;
  for (lxw_col_t column = 0; column < exported.size(); ++column) {
    Check(worksheet_write_string(sheet, 0, column, exported[column].Title.c_str(), nullptr), fileName);
    // An unknown name stays in the list as a null entry, which keeps `fields`, `formats` and
    // `exported` aligned by index.
    fields.push_back(dataSet.FindField(exported[column].FieldName));
    formats.push_back(ColumnFormat(workbook.get(), exported[column]));
  }

  // An empty dataset has no record to mark; `start` then stays empty and both restores below are
  // skipped.
  const TBookmark start = dataSet.IsEmpty() ? TBookmark() : dataSet.GetBookmark();
  dataSet.DisableControls();
  try {
    lxw_row_t row = 2; // the titles, then a blank row
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next(), ++row)
      for (lxw_col_t column = 0; column < fields.size(); ++column)
        if (fields[column] != nullptr)
          WriteCell(sheet, row, column, *fields[column], exported[column], formats[column], fileName);
  } catch (...) {
    // The row is restored before the controls are enabled, so they wake on the record they showed
    // before. The normal path below keeps the same order.
    if (!start.empty())
      dataSet.GotoBookmark(start);
    dataSet.EnableControls();
    throw;
  }
  if (!start.empty())
    dataSet.GotoBookmark(start);
  dataSet.EnableControls();

  // Closing is what writes the file, so its result must be known before Commit. Ownership is
  // released first because workbook_close frees the workbook even when it fails, and the smart
  // pointer would free it again.
  const lxw_error closed = workbook_close(workbook.release());
  Check(closed, fileName);
  file.Commit();
}

} // namespace platform
