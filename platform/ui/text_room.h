#pragma once

// Room for values in the kit's inputs: the least width an edit or a combo needs to show a value whole
// (a name of so many characters, a date, the largest number), so that a layout never squeezes an input
// below what it holds. UI thread only.

#include <QString>

class QComboBox;
class QLineEdit;

namespace platform {

// A run of `characters` upper-case characters as wide as the names the registers keep (they are kept in
// upper case), for measuring.
QString UpperCaseSample(int characters);
// The width `edit` needs to show `text` whole: its frame, margins and buttons, and the text.
int EditWidthFor(const QLineEdit* edit, const QString& text);
// `edit` never becomes narrower than it needs for `text`.
void ReserveText(QLineEdit* edit, const QString& text);
// `edit` never becomes narrower than it needs for a value of `characters` upper-case characters.
void ReserveCharacters(QLineEdit* edit, int characters);
// `combo` is as wide as the widest item it holds, now and whenever its items change (once the change
// has settled: the width follows at the next turn of the event loop).
void FitItems(QComboBox* combo);

// The widest date, and the largest quantity or value the document forms take, as the edits show them.
inline const QString kWidestDate = QStringLiteral("00/00/0000");
inline const QString kLargestNumber = QStringLiteral("99.999.999,99");

} // namespace platform
