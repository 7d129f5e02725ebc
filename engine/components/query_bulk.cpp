// A query's open result through the bulk routines every dataset shares: delimited text and table
// streams read from and written to the result cursor.

#include "engine/components/query.h"

namespace qorvan {

namespace {

// Puts the open query back on its record after a bulk operation moved its cursor, on every path;
// `resync` also rereads the buffers (records may have been added).
class TResultSync {
public:
  TResultSync(TQORVANQuery& query, bool resync) : FQuery(query), FResync(resync) {}
  ~TResultSync() {
    try {
      FQuery.ResyncAfterBulk(FResync);
    } catch (...) {
      // The operation's own outcome is what the caller sees; the next move resynchronises anyway.
    }
  }
  TResultSync(const TResultSync&) = delete;
  TResultSync& operator=(const TResultSync&) = delete;

private:
  TQORVANQuery& FQuery;
  bool FResync;
};

} // namespace

void TQORVANQuery::ResyncAfterBulk(bool resync) {
  if (!Active())
    return;
  CursorPosChanged();
  if (resync)
    Resync({});
  else
    UpdateCursorPos();
}

int32_t TQORVANQuery::ImportTable(const std::string& fileToImport, char delimiter, bool readHeaders,
                                  const std::vector<std::string>& fieldsToImport,
                                  const std::string& dateFormat, const std::string& timeFormat,
                                  char decSeparator) {
  CheckActive();
  CheckBrowseMode();
  TResultSync sync(*this, true);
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
  TResultSync sync(*this, false);
  return ExportRecords(*FCursor, exportToFile, delimiter, writeHeaders, fieldsToExport, dateFormat,
                       timeFormat, decSeparator);
}

void TQORVANQuery::LoadFromStream(platform::TStream& sourceStream) {
  CheckActive();
  CheckBrowseMode();
  TResultSync sync(*this, true);
  LoadRecords(*FCursor, sourceStream);
}

void TQORVANQuery::SaveToStream(platform::TStream& destStream) {
  CheckActive();
  CheckBrowseMode();
  UpdateCursorPos();
  TResultSync sync(*this, false);
  SaveRecords(*FCursor, destStream);
}

} // namespace qorvan
