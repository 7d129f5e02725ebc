/*
 * Dims the main window by laying a half-transparent window that lets input through over its frame.
 */
#include "app/core/Prog001.h"

#include <QPalette>

namespace quendor {

TForm001::TForm001(QWidget* mainWindow)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput),
      MainWindow_(mainWindow) {
  setObjectName("Form001");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(true);
  setPalette(QPalette(palette().color(QPalette::Window)));
  // Alpha blending at 128 of 255.
  setWindowOpacity(128.0 / 255.0);
}

void TForm001::Display() {
  // The frame is read at each call, so the overlay follows a main window moved since.
  setGeometry(MainWindow_->frameGeometry());
  show();
}

} // namespace quendor
