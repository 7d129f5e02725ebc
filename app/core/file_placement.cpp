#include "app/core/file_placement.h"

#include <QFile>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

namespace quendor {

bool CopyFileReplacing(const QString& source, const QString& target) {
  QFile input(source);
  if (!input.open(QIODevice::ReadOnly))
    return false;
  // QSaveFile writes beside the target and renames over it on commit, after flushing it to disk.
  QSaveFile output(target);
  if (!output.open(QIODevice::WriteOnly))
    return false;
  constexpr qint64 kChunk = 1 << 20;
  while (!input.atEnd()) {
    const QByteArray chunk = input.read(kChunk);
    if (chunk.isEmpty() && input.error() != QFileDevice::NoError) {
      output.cancelWriting();
      break;
    }
    if (output.write(chunk) != chunk.size()) {
      output.cancelWriting();
      break;
    }
  }
  return output.commit();
}

bool MoveFileReplacing(const QString& source, const QString& target) {
  std::error_code error;
  std::filesystem::rename(QFile::encodeName(source).toStdString(), QFile::encodeName(target).toStdString(),
                          error);
  if (!error)
    return true;
  // Another file system (a removable drive): copy, then drop the original.
  if (!CopyFileReplacing(source, target))
    return false;
  QFile::remove(source);
  return true;
}

} // namespace quendor
