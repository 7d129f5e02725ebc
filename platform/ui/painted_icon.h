#pragma once

// The kit's small icons are drawn in code, so the program carries no image files: a 16x16 transparent
// picture that `paint` draws on. UI thread only.

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace platform {

template <typename TPaint> QIcon PaintedIcon(TPaint paint) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    paint(painter);
  }
  return QIcon(pixmap);
}

} // namespace platform
