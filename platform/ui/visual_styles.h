#pragma once

// The fixed list of visual styles the program carries, addressed by position (the settings keep the
// position; 0 is the plain default look). Applying one sets the application's style sheet.
// UI thread only.

#include <QStringList>

namespace platform {

const QStringList& VisualStyleNames();

// The style sheet of the style at `index` (empty for the default look); an empty text for a bad index.
QString VisualStyleSheet(int index);

// Applies the style at `index` to the whole application; false (nothing changed) for an index outside
// the list.
bool ApplyVisualStyle(int index);

// The position of the style applied last (0 before any).
int CurrentVisualStyle();

} // namespace platform
