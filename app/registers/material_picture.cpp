#include "app/registers/material_picture.h"

#include "app/core/data_module.h"

namespace quendor {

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
