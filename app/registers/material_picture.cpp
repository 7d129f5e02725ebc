/*
 * Reduces a path to its file name and joins accepted names to the Fotos/ folder.
 */
#include "app/registers/material_picture.h"

#include "app/core/data_module.h"

#include <algorithm>

namespace quendor {

QString PictureFileNamePart(const QString& path) {
  // With no separator both searches give -1, so the whole text is returned; "C:\a.jpg" is cut at
  // 2, leaving "a.jpg".
  const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.mid(cut + 1);
}

bool IsPictureFileName(const QString& name) {
  if (name.isEmpty() || name == "." || name == "..")
    return false;
  for (QChar c : name)
    if (c == '/' || c == '\\' || c == ':' || c.unicode() == 0)
      return false;
  return true;
}

QString PictureFolder() {
  return DM().ProgramFolderQ() + "Fotos/";
}

QString PicturePath(const QString& name) {
  return IsPictureFileName(name) ? PictureFolder() + name : QString();
}

} // namespace quendor
