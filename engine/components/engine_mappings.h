#pragma once

// The small mappings the component layer shares: a core field definition as the dataset's field
// definition values, the field-size check, the SQL processor's statement codes as the components'
// statement types, and the text conversions between the components (UTF-8) and the core (CP1252).

#include "engine/storage/data_file_format.h"
#include "platform/data/db_types.h"

#include <cstdint>
#include <string>

namespace qorvan {

// What a dataset needs of one core field definition.
struct TDecodedFieldDefinition {
  int FieldNo = 0;
  std::string Name; // UTF-8
  platform::TFieldType DataType = platform::ftUnknown;
  int Size = 0;
  bool Required = false;
  uint8_t CharCase = 0;
  std::string MinValue, MaxValue, DefaultValue, Description; // UTF-8
  uint8_t Compression = 0;
};

// The field type by the engine's data type, refined by its sub-type; the size as the type keeps it
// (text and byte lengths, BCD decimals, else 0).
TDecodedFieldDefinition DecodeFieldDefinition(const TFieldDefinition& definition);

// The engine data type and sub-type of a dataset field type (the reverse of the decoding for the
// types a table can store); dtUnknown for the others.
void EncodeFieldType(platform::TFieldType type, uint8_t& dataType, uint8_t& subType);

// Raises "Invalid field size" when `size` does not suit `type`: texts and bytes 1 to 512, BCD 0 to 32,
// every other type only 0.
void CheckFieldSize(platform::TFieldType type, int size);

enum class TSQLStatementType : uint8_t {
  stUnknown,
  stSelect,
  stInsert,
  stUpdate,
  stDelete,
  stCreateTable,
  stCreateIndex,
  stAlterTable,
  stEmptyTable,
  stOptimizeTable,
  stExportTable,
  stImportTable,
  stVerifyTable,
  stRepairTable,
  stUpgradeTable,
  stDropIndex,
  stDropTable,
  stRenameTable,
  stStartTransaction,
  stRollbackTransaction,
  stCommitTransaction,
  stBackup,
  stRestore
};

// The SQL processor's statement code (1 SELECT ... 22 restore) as a statement type; stUnknown else.
TSQLStatementType StatementTypeToSQLStatementType(uint8_t code);

// Texts on their way into and out of the core.
std::string ToCore(const std::string& utf8);
std::string FromCore(const std::string& cp1252);

} // namespace qorvan
