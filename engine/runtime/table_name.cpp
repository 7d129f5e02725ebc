/*
 * Cuts the name a caller writes into folder and table name at its last delimiter. MakeTableName
 * keeps that folder but replaces the name.
 */
#include "engine/runtime/table_name.h"

#include "engine/runtime/path_names.h"

namespace qorvan {

std::string TTableName::FolderPath() const {
  return RemoveTrailingBackslashes(Folder);
}

std::string TTableName::DatabaseName() const {
  return TrimBackslashes(Folder);
}

TTableName SplitTableName(std::string_view text) {
  const size_t delimiter = text.find_last_of(":/\\");
  // With "shop\STOCK" the delimiter is at 4 and nameStart is 5, giving "shop/" and "STOCK".
  const size_t nameStart = delimiter == std::string_view::npos ? 0 : delimiter + 1;
  return {BackslashesToSlashes(text.substr(0, nameStart)), std::string(text.substr(nameStart))};
}

TTableName MakeTableName(std::string_view text, std::string_view dataExtension) {
  TTableName result = SplitTableName(text);
  result.Name = ExtractBaseFileName(text, dataExtension);
  return result;
}

} // namespace qorvan
