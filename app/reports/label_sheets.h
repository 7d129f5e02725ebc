#pragma once

// What the two label sheets (bar-code labels, supplier labels) share on the report window: the start
// position of the first label (line and column edits in a group box) and the blank labels it asks for.
// A sheet is filled down each column before the next column starts, so a label at line L of column C
// follows perColumn x (C - 1) + (L - 1) labels; that many empty rows go at the front of the report's
// data and print as empty labels, and a partly used sheet can go through the printer again.
// UI thread only.

#include <QString>

class QWidget;

namespace platform {
class TDataSet;
class TSpinEdit;
} // namespace platform

namespace quendor {

class TForm960;

// frLinha (1 to `lines`, label "Linha") and frColuna (1 to `columns`, label "Coluna"), both 1 at first.
struct TStartPosition {
  platform::TSpinEdit* frLinha = nullptr;
  platform::TSpinEdit* frColuna = nullptr;
  int LabelsPerColumn = 0;

  // The labels that come before the start position; an empty edit reads as 1.
  int BlankLabels() const;
};

// Builds the start position's group box captioned `caption` at the end of the window's criteria.
TStartPosition AddStartPosition(TForm960& form, const QString& caption, int lines, int columns);

// Puts `widget` at the end of the window's criteria area.
void AddToCriteria(TForm960& form, QWidget* widget);

// perColumn x (column - 1) + (line - 1), line and column taken to 1 when below it.
int BlankLabels(int line, int column, int perColumn);

// Inserts `count` empty rows at the front of the open `dataset`, each inserted before the first row and
// posted; the dataset is left on the first row.
void InsertBlankLabels(platform::TDataSet& dataset, int count);

} // namespace quendor
