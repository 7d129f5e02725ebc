// A query's open result through the bulk routines every dataset shares: delimited text and table
// streams read from and written to the result cursor.

#include "engine/components/query.h"

namespace qorvan {

// The four routines here share one pattern: the query must be open and settled in browse mode
// before FCursor is dereferenced, then a TBulkSync object stays in scope while a shared bulk
// routine works on that cursor. The two that add records pass true to it; the two that write rows
// out pass false and first call UpdateCursorPos. The counts returned are the bulk routine's own,
// passed on unchanged.
int32_t TQORVANQuery::ImportTable(const std::string& fileToImport, char delimiter, bool readHeaders,
                                  const std::vector<std::string>& fieldsToImport,
                                  const std::string& dateFormat, const std::string& timeFormat,
                                  char decSeparator) {
  CheckActive();
  CheckBrowseMode();
  TBulkSync sync(*this, true);
  return ImportRecords(*FCursor, fileToImport, delimiter, readHeaders, fieldsToImport, dateFormat, timeFormat,
                       decSeparator);
}

int32_t TQORVANQuery::ExportTable(const std::string& exportToFile, char delimiter, bool writeHeaders,
                                  const std::vector<std::string>& fieldsToExport,
                                  const std::string& dateFormat, const std::string& timeFormat,
                                  char decSeparator) {
  CheckActive();
  CheckBrowseMode();
  UpdateCursorPos();
  TBulkSync sync(*this, false);
  return ExportRecords(*FCursor, exportToFile, delimiter, writeHeaders, fieldsToExport, dateFormat,
                       timeFormat, decSeparator);
}

void TQORVANQuery::LoadFromStream(platform::TStream& sourceStream) {
  CheckActive();
  CheckBrowseMode();
  // Declared before the load so that it outlives LoadRecords, also when that call leaves by an
  // exception.
  TBulkSync sync(*this, true);
  LoadRecords(*FCursor, sourceStream);
}

void TQORVANQuery::SaveToStream(platform::TStream& destStream) {
  CheckActive();
  CheckBrowseMode();
  UpdateCursorPos();
  TBulkSync sync(*this, false);
  SaveRecords(*FCursor, destStream);
}

} // namespace qorvan
