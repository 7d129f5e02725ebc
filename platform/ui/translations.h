#pragma once

// Brazilian Portuguese for the application: Qt's own translations of its standard dialogs and buttons
// (from the system's Qt translations folder) and the pt-BR locale as the default for dates and numbers.
// Call once, after the application object exists and before any window. UI thread only.

class QCoreApplication;

namespace platform {

// False when the Qt translation file could not be loaded (the standard texts then stay in English).
bool InstallPortugueseTranslations(QCoreApplication& application);

} // namespace platform
