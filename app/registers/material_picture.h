#pragma once

// Where material pictures live: the folder Fotos/ of the data folder, T04_Foto holding the file name
// alone. A name from the table or from an input becomes a path only when it is a plain file name, so
// no stored or typed name reaches a file outside that folder. UI thread (reads the data module).

#include <QString>

namespace quendor {

// The part of `path` after its last '/' or '\\' (the whole text when it has none).
QString PictureFileNamePart(const QString& path);
// True for a plain file name: not empty, no '/', '\\', ':' or NUL, and not "." or "..".
bool IsPictureFileName(const QString& name);
// The data folder's Fotos/ folder, with its trailing separator.
QString PictureFolder();
// PictureFolder() + `name` for a plain file name; empty for any other name.
QString PicturePath(const QString& name);

} // namespace quendor
