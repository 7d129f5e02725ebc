// The bulk work every engine dataset shares: events on a cursor for the length of one operation, and
// delimited-text import and export and table streams over a cursor.

#include "engine/components/dataset_base.h"
#include "engine/components/engine_mappings.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"
#include "platform/data/field_defs.h"
#include "platform/data/streams.h"

#include <algorithm>

namespace qorvan {

// Clears all four callbacks, whichever were set, because the lambdas capture this object and must
// not outlive it. It also runs when the cursor operation throws.
TQORVANDataSet::TCursorEvents::~TCursorEvents() {
  FCursor.SetProgressCallback(nullptr, {});
  FCursor.SetSteppedProgressCallback(nullptr, {});
  FCursor.SetLogCallback(nullptr, {});
  FCursor.SetDataLostCallback(nullptr, {});
}

bool TQORVANDataSet::TCursorEvents::Progress(const TProgressEvent& event) {
  if (!event)
    return false;
  // The lambda keeps a reference to the event, not a copy, so the event passed in must live as
  // long as this object. The operations below pass members of the dataset, which do.
  FCursor.SetProgressCallback(nullptr,
                              [this, &event](TClientData*, uint16_t percent) { event(FDataSet, percent); });
  return true;
}

bool TQORVANDataSet::TCursorEvents::SteppedProgress(const TSteppedProgressEvent& event) {
  if (!event)
    return false;
  FCursor.SetSteppedProgressCallback(nullptr,
                                     [this, &event](TClientData*, const std::string& step, uint16_t percent) {
                                       event(FDataSet, FromCore(step), percent);
                                     });
  return true;
}

bool TQORVANDataSet::TCursorEvents::Log(const TLogEvent& event) {
  if (!event)
    return false;
  FCursor.SetLogCallback(nullptr, [this, &event](TClientData*, const std::string& message) {
    event(FDataSet, FromCore(message));
  });
  return true;
}

bool TQORVANDataSet::TCursorEvents::DataLost(const TDataLostEvent& event) {
  if (!event)
    return false;
  FCursor.SetDataLostCallback(nullptr, [this, &event](TClientData*, uint8_t cause, const std::string& context,
                                                      bool& continueWork, bool& stopAsking) {
    // Causes 0 to 4 map straight onto TDataLossCause in its declared order; a larger number, say
    // 7, becomes dlUnknown instead of a value outside the enum.
    auto known = static_cast<TDataLossCause>(cause <= 4 ? cause : 0);
    // Both flags go through by reference, so what the handler sets is what the cursor gets back.
    event(FDataSet, known, FromCore(context), continueWork, stopAsking);
  });
  return true;
}

namespace {

// The cursor's definition of the field of that name, or null.
const TFieldDefinition* FindCursorField(TDataCursor& cursor, const std::string& name) {
  // Field positions count from 1, so the last one equals FieldCount.
  for (int i = 1; i <= cursor.FieldCount(); ++i) {
    const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(i);
    if (platform::SameName(FromCore(field.FieldName), name))
      return &field;
  }
  return nullptr;
}

// The columns of an import or export: every field in order without names; otherwise the listed
// fields at their list positions, a name the cursor lacks giving an empty entry (a skipped column) or,
// when `strict`, error 9985.
std::vector<TFieldDefinition> ColumnDefinitions(TDataCursor& cursor, const std::vector<std::string>& names,
                                                bool strict) {
  std::vector<TFieldDefinition> columns;
  if (names.empty()) {
    // Hidden fields are left out only when no names are given; a listed name is matched against
    // hidden fields too.
    for (int i = 1; i <= cursor.FieldCount(); ++i)
      if (!cursor.GetFieldDefinitionByPos(i).Hidden)
        columns.push_back(cursor.GetFieldDefinitionByPos(i));
    return columns;
  }
  // The result keeps one entry per name, so positions stay in step with the text columns. For a
  // cursor with fields A and B, the names A, X, B give A, an empty entry and B when not strict,
  // and the third column still reaches B.
  for (const std::string& name : names) {
    const TFieldDefinition* field = FindCursorField(cursor, name);
    if (field == nullptr && strict)
      columns.push_back(cursor.GetFieldDefinitionByName(ToCore(name))); // raises 9985
    columns.push_back(field != nullptr ? *field : TFieldDefinition{});
  }
  return columns;
}

// Both callers run this before they narrow the count to 16 bits for the cursor and before they put
// an event on it.
void CheckColumnCount(const std::vector<TFieldDefinition>& columns) {
  if (columns.size() > static_cast<size_t>(kMaxFieldCount))
    platform::DatabaseError("Too many fields");
}

} // namespace

int32_t TQORVANDataSet::ImportRecords(TDataCursor& cursor, const std::string& fileName, char delimiter,
                                      bool readHeaders, const std::vector<std::string>& fieldNames,
                                      const std::string& dateFormat, const std::string& timeFormat,
                                      char decSeparator) {
  // With headers the list stays empty and `fieldNames` is ignored: the cursor gets a count of 0
  // and takes the columns from the first line of the text.
  std::vector<TFieldDefinition> columns;
  if (!readHeaders)
    columns = ColumnDefinitions(cursor, fieldNames, false);
  CheckColumnCount(columns);
  // Must stay in scope until the cursor call returns, since its destructor takes the progress
  // callback off again.
  TCursorEvents events(*this, cursor);
  const bool progress = events.Progress(OnImportProgress);
  return cursor.ImportTable(fileName, delimiter, static_cast<uint16_t>(columns.size()), columns,
                            ToCore(dateFormat), ToCore(timeFormat), decSeparator, readHeaders, progress);
}

int32_t TQORVANDataSet::ExportRecords(TDataCursor& cursor, const std::string& fileName, char delimiter,
                                      bool writeHeaders, const std::vector<std::string>& fieldNames,
                                      const std::string& dateFormat, const std::string& timeFormat,
                                      char decSeparator) {
  // Names are resolved strictly and first, so an unknown one raises its error before the cursor is
  // asked to write anything.
  std::vector<TFieldDefinition> columns = ColumnDefinitions(cursor, fieldNames, true);
  CheckColumnCount(columns);
  TCursorEvents events(*this, cursor);
  const bool progress = events.Progress(OnExportProgress);
  return cursor.ExportTable(fileName, delimiter, static_cast<uint16_t>(columns.size()), columns,
                            ToCore(dateFormat), ToCore(timeFormat), decSeparator, writeHeaders, progress);
}

void TQORVANDataSet::LoadRecords(TDataCursor& cursor, platform::TStream& source) {
  const int64_t size = source.Size();
  // An empty stream gives an empty buffer, skips the loop and still reaches the cursor, with size
  // 0.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max<int64_t>(size, 0)));
  source.SetPosition(0);
  int64_t read = 0;
  // A read may deliver less than asked: for 10 bytes it can return 6 and then 4, each part placed
  // after the last. A result of zero or less before the end raises an error, as the loop could
  // otherwise never finish.
  while (read < size) {
    const int64_t got = source.Read(buffer.data() + read, size - read);
    if (got <= 0)
      platform::DatabaseError("Stream read error");
    read += got;
  }
  // Reached only once the whole stream is in memory, so a failed read adds no records to the
  // table.
  TCursorEvents events(*this, cursor);
  const bool progress = events.Progress(OnLoadFromStreamProgress);
  cursor.LoadFromStream(buffer.data(), size, 0, progress, false);
}

void TQORVANDataSet::SaveRecords(TDataCursor& cursor, platform::TStream& dest) {
  std::vector<uint8_t> buffer;
  {
    // The inner block takes the callback off the cursor before the destination is touched.
    TCursorEvents events(*this, cursor);
    const bool progress = events.Progress(OnSaveToStreamProgress);
    cursor.SaveToStream(buffer, 0, progress);
  }
  // The old contents go only after the cursor has filled the buffer, so an exception while saving
  // the records leaves the destination as it was.
  dest.SetSize(0);
  dest.SetPosition(0);
  // An empty buffer leaves the destination empty without a write. Otherwise a single write has to
  // take every byte; a smaller count is an error and is not continued as a short read is.
  if (!buffer.empty() &&
      dest.Write(buffer.data(), static_cast<int64_t>(buffer.size())) != static_cast<int64_t>(buffer.size()))
    platform::DatabaseError("Stream write error");
}

} // namespace qorvan
