// Full-text search of a cursor: TEXTSEARCH and TEXTOCCURS on a value with the table's word rules.

#include "engine/tables/data_cursor.h"

#include "engine/core/data_table.h"
#include "engine/index/shared_index_file.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/record_writer.h"
#include "engine/tables/text_index_param_pages.h"
#include "engine/tables/text_index_words.h"

namespace qorvan {

// Builds the rules on first use and keeps them for later searches. The three getters load the text
// parameters if they have not been read yet.
const TTextWordRules& TDataCursor::WordRules() {
  if (!FWordRules) {
    TTextIndexParams params;
    params.StopWords = TextStopWords();
    params.SpaceChars = TextSpaceChars();
    params.IncludeChars = TextIncludeChars();
    FWordRules = std::make_shared<TTextWordRules>(params, LocaleID());
  }
  return *FWordRules;
}

bool TDataCursor::IsTextIndexField(uint16_t fieldNum) const {
  if (!FDataTable)
    return false;
  const TIndexDefinition& definition = GetIndexDefinition(kTextIndexPos);
  // A zero ends the key list early. With key fields 3, 5, 0, field 5 matches at the second entry,
  // while field 4 stops at the zero and gives false.
  for (int i = 0; i < kMaxKeyFields && definition.KeyFields[static_cast<size_t>(i)] != 0; ++i)
    if (definition.KeyFields[static_cast<size_t>(i)] == fieldNum)
      return true;
  return false;
}

// The record number is taken from the buffer itself, so the buffer must already carry it.
void TDataCursor::AddRecordTextIndexFromFile(const uint8_t* recordBuffer) {
  RecordWriter().AddStoredRecordWords(GetRecordNo(recordBuffer), recordBuffer, FAlteringStructure);
}

bool TDataCursor::VerifyRecordTextIndex(const uint8_t* recordBuffer) {
  return RecordWriter().VerifyStoredRecordWords(GetRecordNo(recordBuffer), recordBuffer);
}

bool TDataCursor::TextSearch(uint16_t fieldNum, const std::string& fieldName, const std::string& searchWords,
                             const std::string& value) {
  (void)fieldNum;
  // The namespace is spelled out because the member of the same name would hide the free function.
  // The field number plays no part; the name goes along instead.
  return qorvan::TextSearch(WordRules(), ProperTableName(), fieldName, searchWords, value);
}

int32_t TDataCursor::TextOccurs(uint16_t fieldNum, const std::string& fieldName,
                                const std::string& searchWords, const std::string& value) {
  (void)fieldNum;
  return qorvan::TextOccurs(WordRules(), ProperTableName(), fieldName, searchWords, value);
}

} // namespace qorvan
