/*
 * Helpers for a backup run: step labels, progress reporting, log timestamps, entry-name checking
 * and a scoped lock. Progress gives the file copier a plain callback plus the step's own address,
 * and Report turns each call back into a host step under the label built at construction. The lock
 * guard remembers whether it holds its lock, so an explicit Release followed by the destructor
 * unlocks once.
 */
#include "engine/core/backup_steps.h"

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/clock.h"
#include "engine/runtime/locale_settings.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/user_date_time_text.h"

namespace qorvan {

std::string BackupStepText(const std::string& tableName, TBackupFileKind kind) {
  switch (kind) {
  case TBackupFileKind::kData:
    return tableName + " (data)";
  case TBackupFileKind::kIndex:
    return tableName + " (indexes)";
  case TBackupFileKind::kBlob:
    break;
  }
  return tableName + " (BLOBs)";
}

TCopyProgress TBackupCopyStep::Progress() {
  TCopyProgress progress;
  // The copier keeps a raw pointer to this object, so the step must neither move nor be destroyed
  // before the copy returns.
  progress.ClientData = this;
  progress.Callback = &TBackupCopyStep::Report;
  progress.ProgressPercent = FHost.ProgressPercent();
  return progress;
}

void TBackupCopyStep::Report(void* clientData, const std::string&, int percent) {
  auto* step = static_cast<TBackupCopyStep*>(clientData);
  step->FHost.DoSteppedProgress(step->FText, percent);
}

std::string BackupNowText() {
  TLocaleSettings settings;
  DataEngine().GetLocaleSettings(settings);
  return FormatUserDateTime("c", CurrentLocalDateTime(), settings);
}

std::string BackupTableName(const std::string& entry) {
  std::string name = RemoveFileExt(entry, DataEngine().DataExtension);
  if (!IsPlainTableName(name)) {
    TErrorContext context;
    context.TableName = entry;
    RaiseError(QORVAN_OSEACCES, context);
  }
  return name;
}

TBackupLockGuard::~TBackupLockGuard() {
  if (!FHeld)
    return;
  try {
    Release();
  } catch (const std::exception&) {
    // Already failing: the first error is the one reported.
  }
}

void TBackupLockGuard::Take() {
  if (FWriteLock)
    FHost.TransWriteLock();
  else
    FHost.TransLock();
  // Set only once the lock call has returned: if that call raises, nothing is held and the
  // destructor leaves the lock alone.
  FHeld = true;
}

void TBackupLockGuard::Release() {
  if (!FHeld)
    return;
  // Cleared before unlocking, so an unlock that raises is not tried again by the destructor.
  FHeld = false;
  if (FWriteLock)
    FHost.TransWriteUnlock();
  else
    FHost.TransUnlock();
}

} // namespace qorvan
