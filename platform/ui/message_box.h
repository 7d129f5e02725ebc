#pragma once

// The application's message box: a modal box titled "Atenção" with OK, or with Yes ("&Sim") and No
// ("&Não"), centred on the window of `parent`. Enter answers OK or Yes, Esc answers OK or No. A "\r"
// in the text breaks the line. UI thread only.

#include <QString>

class QWidget;

namespace platform {

enum class TDialogType { Warning, Error, Information, Confirmation };

constexpr int kResultOK = 1;
constexpr int kResultYes = 6;
constexpr int kResultNo = 7;

// `buttons` "OK" in any case gives one OK button; any other text gives Yes and No. Returns kResultOK,
// kResultYes or kResultNo.
int MessageDialog(QWidget* parent, const QString& text, const QString& buttons, TDialogType type);

// The box's title for every dialog type.
inline const QString kMessageTitle = QStringLiteral("Atenção");

} // namespace platform
