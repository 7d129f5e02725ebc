/*
 * Tests write access by doing it: creates a temporary file, then opens each table file for reading
 * and writing, stopping at the first refusal.
 */
#include "app/core/data_folder_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace quendor {

bool DataFolderWritable(const QString& folder) {
  const QDir dir(folder);
  {
    // The inner scope destroys the probe, which removes its file, before the folder is listed.
    QTemporaryFile probe(dir.filePath(".quendor-XXXXXX"));
    if (!probe.open())
      return false;
  }
  // Table files written elsewhere may carry their extensions in capitals.
  for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
    const QString suffix = entry.suffix().toLower();
    if (suffix != "dat" && suffix != "idx" && suffix != "blb")
      continue;
    QFile file(entry.filePath());
    // ReadWrite does not truncate, so the tables keep their contents.
    if (!file.open(QIODevice::ReadWrite))
      return false;
  }
  return true;
}

QString DataFolderReadOnlyMessage(const QString& folder) {
  return QString::fromUtf8("Não é possível gravar na pasta de dados ") +
         QDir::toNativeSeparators(QDir::cleanPath(folder)) + "\r" +
         QString::fromUtf8("Verifique as permissões de acesso desta pasta e execute o programa novamente.");
}

} // namespace quendor
