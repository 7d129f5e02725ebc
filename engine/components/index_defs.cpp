#include "engine/components/index_defs.h"

namespace qorvan {

TQORVANIndexDef& TQORVANIndexDefs::Add(const std::string& name, const std::string& fields,
                                       platform::TIndexOptions options, const std::string& descFields,
                                       TIndexCompression compression, bool noKeyStatistics) {
  TQORVANIndexDef& def = Item(platform::TIndexDefs::Add(name, fields, std::move(options), descFields));
  def.Compression = compression;
  def.NoKeyStatistics = noKeyStatistics;
  return def;
}

TQORVANIndexDef* TQORVANIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) {
  platform::TIndexDef* def = platform::TIndexDefs::GetIndexForFields(fields, caseInsensitive);
  return def == nullptr ? nullptr : &Item(*def);
}

} // namespace qorvan
