#pragma once

// Free routines several windows share: copying a chosen file into a folder of the data folder, the
// date range of a report's criteria, deleting leftover files of the data folder, opening a document or
// program, the desktop launcher, and the company registration number (CNPJ). They keep no state and
// touch no table. CopyFileToFolder and CheckDateRange report through the plain message box
// (platform::MessageDialog: "Atenção", error icon, OK); the others ignore their failures. UI thread.

#include <QString>

class QWidget;

namespace quendor {

// Copies `source` into `folder` (a path ending in a separator; one missing level is created) and
// returns the copy's path, folder + the source's file name. A file of that name is replaced once the
// copy is whole (CopyFileReplacing); a failed copy is not reported and the path is returned all the same; a
// source that already is that file, or an empty one, is not copied. Empty when the folder cannot be created
// (after the message).
QString CopyFileToFolder(const QString& source, const QString& folder);

// The date edits (platform::TDateEdit) named `startName` and `endName` among the children of `form`:
// true when both hold a date and the start is not after the end; otherwise the message is shown, the
// offending edit takes the focus and the answer is false. A name that finds no date edit is a
// programming error (std::logic_error).
bool CheckDateRange(QWidget* form, const QString& startName, const QString& endName);

// Deletes every file of `folder` (not of its subfolders) whose name matches `mask`: '*' any run of
// characters, '?' one character, letters compared without regard to case, and a mask ending in ".*"
// also matching names without an extension, as on the case-insensitive file systems data folders come
// from. Only a data folder is touched: nothing is deleted in a folder without its settings table
// (T03_CONF.dat in any case). Failures are ignored, and one file that cannot be deleted does not stop the
// others.
void DeleteFilesBesideProgram(const QString& folder, const QString& mask);
// The same in the data module's data folder.
void DeleteFilesBesideProgram(const QString& mask);
// Whether `name` matches `mask` by the rules above.
bool FileMaskMatches(const QString& mask, const QString& name);

// Opens `file`: an executable file is started with `params` split into arguments (quotes group words;
// no shell sees them), anything else is handed to the desktop's default application. Each text is cut
// at 1,024 characters. Failures are ignored.
void OpenDocument(const QString& file, const QString& params);

// Writes the desktop launcher `name`.desktop (a name's extension is replaced) in the user's desktop
// folder: this program, started on the data module's data folder. An existing launcher of that name is
// replaced whole; failures are ignored.
void CreateDesktopShortcut(const QString& name);
// The launcher's text for `program` started on `dataFolder`.
QString DesktopEntryText(const QString& name, const QString& program, const QString& dataFolder);
// The user's desktop folder: XDG_DESKTOP_DIR, else the system's desktop location, else ~/Desktop.
QString DesktopFolder();

// The digits of `text`, as 12.345.678/0001-95 when there are 14, as 123.456.789-01 when there are 11,
// else the digits alone.
QString FormatCpfCnpj(const QString& text);
// True when the digits of `text` are 14 with both CNPJ check digits right, or when there is no digit
// at all (the number is optional).
bool IsValidCnpj(const QString& text);

} // namespace quendor
