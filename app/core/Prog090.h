#pragma once

// TForm090, the visual-style window ("Skin"): picks one of the program's visual styles and stores its
// position in the settings (T03_Skin); the main window applies it at the next start. The main window
// also creates it unshown at start, to read the stored position back as a style (SelectedStyle).
// Esc or BotaoFechar close it without storing. UI thread only.

#include <QDialog>

class QComboBox;

namespace quendor {

class TForm090 : public QDialog {
  Q_OBJECT
public:
  // Fills the list and selects the style in the data module's vSkin; a position outside the list
  // shows the file error and closes the window as soon as its loop runs.
  explicit TForm090(QWidget* parent);

  // The position of the style selected in the list.
  int SelectedStyle() const;

private:
  void BotaoOKClick();

  QComboBox* ComboBox1_;
};

} // namespace quendor
