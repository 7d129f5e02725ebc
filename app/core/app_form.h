#pragma once

// The base of every window of the application: a widget with a replaceable activation handler. The
// main window runs `FormActivate` whenever a tab form becomes the active one (its tab chosen, or the
// main window back in front after a modal window), and the message box holds the handler off while it
// is shown, as forms expect. UI thread only.

#include <QWidget>
#include <functional>

namespace quendor {

class TAppForm : public QWidget {
  Q_OBJECT
public:
  explicit TAppForm(QWidget* parent = nullptr) : QWidget(parent) {}

  // The activation handler: descendants set it in their constructor; null runs nothing.
  std::function<void()> OnActivate;

  // Runs the activation handler when one is attached.
  void FormActivate() {
    if (OnActivate)
      OnActivate();
  }
};

} // namespace quendor
