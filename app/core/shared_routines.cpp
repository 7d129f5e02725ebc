/*
 * Copies files into a folder, checks date ranges and deletes files by mask. The copy compares
 * source and target paths first, so that a file already in place is left alone. The deletion
 * checks for the settings table, lists the folder and puts each name through a backtracking
 * wildcard match.
 */
#include "app/core/shared_routines.h"

#include "app/core/data_module.h"
#include "app/core/file_placement.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace quendor {

namespace {

// Paths compared as the file system resolves them when both exist, else as written.
bool SamePath(const QString& a, const QString& b) {
  // Canonical paths make two routes to one file equal, such as a symbolic link and its target.
  // They are empty for a missing file, so two missing files would wrongly compare equal without
  // the existence test.
  const QFileInfo first(a), second(b);
  if (first.exists() && second.exists())
    return first.canonicalFilePath() == second.canonicalFilePath();
  return first.absoluteFilePath() == second.absoluteFilePath();
}

void ShowError(QWidget* parent, const QString& text) {
  platform::MessageDialog(parent != nullptr ? parent : QApplication::activeWindow(), text, "OK",
                          platform::TDialogType::Error);
}

// '*' and '?' over case-folded characters, backtracking to the last '*'.
bool WildcardMatches(const QString& mask, const QString& name) {
  // starMask is the position of the last '*' (-1 for none), and starName is where the text after
  // its run begins. With "*ab" against "aab", 'b' fails on the second 'a', so the star takes one
  // 'a' and "ab" matches the rest.
  qsizetype m = 0, n = 0, starMask = -1, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() &&
        (mask[m] == '?' || (mask[m] != '*' && mask[m].toCaseFolded() == name[n].toCaseFolded()))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      // The star starts with an empty run; each later mismatch lengthens it by one character.
      starMask = m++;
      starName = n;
    } else if (starMask >= 0) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  // The name is used up here, so only stars, which match nothing, may remain in the mask.
  while (m < mask.size() && mask[m] == '*')
    ++m;
  return m == mask.size();
}

} // namespace

QString CopyFileToFolder(const QString& source, const QString& folder) {
  if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
    ShowError(nullptr,
              QString::fromUtf8("Não foi possível criar a pasta de destino para gravar o arquivo.\r"
                                "Verifique se você possui permissões para isso e tente novamente. "));
    return QString();
  }
  QString target = folder;
  if (!target.endsWith('/'))
    target += '/';
  target += QFileInfo(source).fileName();
  // An empty source has no file name, so the path returned is then just the folder with its slash.
  if (!source.isEmpty() && !SamePath(source, target))
    CopyFileReplacing(source, target);
  return target;
}

bool CheckDateRange(QWidget* form, const QString& startName, const QString& endName) {
  auto* start = form != nullptr ? form->findChild<platform::TDateEdit*>(startName) : nullptr;
  auto* end = form != nullptr ? form->findChild<platform::TDateEdit*>(endName) : nullptr;
  // A null form, or a widget of another type under that name, ends here too; with both edits
  // missing, the start's name is reported.
  if (start == nullptr || end == nullptr)
    throw std::logic_error("CheckDateRange: no date edit named " +
                           (start == nullptr ? startName : endName).toStdString());
  // A date that is not whole or names no real day counts as none: it cannot be compared.
  if (!start->Date().isValid()) {
    ShowError(form, "A data inicial precisa ser informada.");
    start->setFocus();
    return false;
  }
  if (!end->Date().isValid()) {
    ShowError(form, "A data final precisa ser informada.");
    end->setFocus();
    return false;
  }
  if (start->Date() > end->Date()) {
    ShowError(form, QString::fromUtf8("A data final tem que ser igual ou posterior à inicial."));
    end->setFocus();
    return false;
  }
  return true;
}

bool FileMaskMatches(const QString& mask, const QString& name) {
  if (WildcardMatches(mask, name))
    return true;
  // "T05*.*" also finds "T05" and "T05_OLD": the extension part may be empty altogether.
  return mask.endsWith(".*") && WildcardMatches(mask.left(mask.size() - 2), name);
}

void DeleteFilesBesideProgram(const QString& folder, const QString& mask) {
  const QDir dir(folder);
  const QDir::Filters files = QDir::Files | QDir::Hidden | QDir::System;
  // Case-insensitive name filter: any spelling of the settings table marks a data folder.
  if (dir.entryList({"T03_CONF.dat"}, files).isEmpty())
    return;
  // The list is complete before the first removal, so deleting does not disturb the loop. An empty
  // mask matches no file name.
  for (const QString& name : dir.entryList(files)) {
    if (FileMaskMatches(mask, name))
      QFile::remove(dir.filePath(name));
  }
}

void DeleteFilesBesideProgram(const QString& mask) {
  DeleteFilesBesideProgram(DM().ProgramFolderQ(), mask);
}

} // namespace quendor
