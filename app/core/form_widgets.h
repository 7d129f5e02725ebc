#pragma once

// Small pieces the application's windows build their layouts from. UI thread only.

#include <QLabel>
#include <QString>

namespace quendor {

// A label showing `text`, found by tests under `name`.
inline QLabel* NamedLabel(QWidget* parent, const QString& name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

} // namespace quendor
