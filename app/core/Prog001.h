#pragma once

// TForm001, the overlay: a borderless, half-transparent window of the dialog colour laid over the main
// window while a modal window is open, so the main window shows dimmed behind it. It never takes the
// focus or the mouse. UI thread only.

#include <QWidget>

namespace quendor {

class TForm001 : public QWidget {
  Q_OBJECT
public:
  explicit TForm001(QWidget* mainWindow);

  // Takes the main window's position and size and shows itself.
  void Display();

private:
  QWidget* MainWindow_;
};

} // namespace quendor
