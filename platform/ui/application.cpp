/*
 * Reports exceptions from event handlers in a message box and gives back idle engine memory on a
 * timer.
 */
#include "platform/ui/application.h"

#include "engine/runtime/large_regions.h"
#include "platform/ui/message_box.h"

namespace platform {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  connect(&FIdleMemory, &QTimer::timeout,
          [] { qorvan::GiveBackKeptLargeRegions(qorvan::kLargeRegionsIdleAfter); });
  FIdleMemory.start(qorvan::kLargeRegionsIdleAfter);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    // Qt's event loop does not support exceptions passing through it, so they must stop here.
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    MessageDialog(nullptr, "Erro desconhecido.", "OK", TDialogType::Error);
  }
  // After an exception the event counts as not handled.
  return false;
}

void TApplication::ShowException(const std::exception& error) {
  MessageDialog(activeWindow(), QString::fromUtf8(error.what()), "OK", TDialogType::Error);
}

} // namespace platform
