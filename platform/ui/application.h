#pragma once

// The application object: a QApplication whose event delivery never lets an exception into the event
// loop. An exception raised by a handler is shown in the message box (error type, OK) with its message,
// as the platform's default exception report does, and the program goes on. UI thread only.
//
// Memory the engine keeps after a large job for the next one (large_regions.h) goes back to the system
// once the program is idle: a timer that fires only while the event loop waits gives it back when no
// large region has been taken or given back for a while.

#include <QApplication>
#include <QTimer>

namespace platform {

class TApplication : public QApplication {
  Q_OBJECT
public:
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Shows the report for an exception caught elsewhere (a handler that catches to report).
  static void ShowException(const std::exception& error);

private:
  QTimer FIdleMemory;
};

} // namespace platform
