// Starting documents and programs, and the desktop launcher of the program (a freedesktop desktop
// entry: this system's form of a shell link).

#include "app/core/data_module.h"
#include "app/core/shared_routines.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace quendor {

namespace {

constexpr qsizetype kMaxOpenText = 1024;

// A value of type string: backslashes and control characters escaped.
QString EscapeValue(const QString& value) {
  QString escaped;
  for (QChar c : value) {
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '\n')
      escaped += "\\n";
    else if (c == '\r')
      escaped += "\\r";
    else if (c == '\t')
      escaped += "\\t";
    else
      escaped += c;
  }
  return escaped;
}

// One argument of the Exec key, quoted so that blanks and reserved characters stay in it, with '%'
// doubled so that no field code is read into it. The value-level escaping is applied afterwards to the
// whole key, as the format reads it in the opposite order.
QString QuoteExecArgument(const QString& argument) {
  QString quoted = "\"";
  for (QChar c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  quoted.replace('%', "%%");
  return quoted;
}

// The name with its extension replaced by ".desktop" (a name without one gets it added).
QString LauncherFileName(const QString& name) {
  QString base = QFileInfo(name).fileName();
  const qsizetype dot = base.lastIndexOf('.');
  if (dot > 0)
    base.truncate(dot);
  return base + ".desktop";
}

} // namespace

void OpenDocument(const QString& file, const QString& params) {
  const QFileInfo info(file.left(kMaxOpenText));
  if (info.isFile() && info.isExecutable()) {
    QProcess::startDetached(info.absoluteFilePath(), QProcess::splitCommand(params.left(kMaxOpenText)));
    return;
  }
  if (info.exists())
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

QString DesktopFolder() {
  const QString fromEnvironment = qEnvironmentVariable("XDG_DESKTOP_DIR");
  if (!fromEnvironment.isEmpty())
    return fromEnvironment;
  const QString located = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!located.isEmpty())
    return located;
  return QDir::homePath() + "/Desktop";
}

QString DesktopEntryText(const QString& name, const QString& program, const QString& dataFolder) {
  const QString exec = QuoteExecArgument(program) + " --data " + QuoteExecArgument(dataFolder);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         EscapeValue(name) + "\nComment=" + EscapeValue(name) + "\nExec=" + EscapeValue(exec) +
         "\nPath=" + EscapeValue(dataFolder) + "\nTerminal=false\n";
}

void CreateDesktopShortcut(const QString& name) {
  const QString path = QDir(DesktopFolder()).filePath(LauncherFileName(name));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return;
  file.write(DesktopEntryText(name, QCoreApplication::applicationFilePath(), DM().ProgramFolderQ()).toUtf8());
  if (!file.commit())
    return;
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

} // namespace quendor
