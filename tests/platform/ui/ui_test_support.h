#pragma once

// Helpers of the widget suite: driving modal windows from inside their event loop, and showing a
// window so that it takes the keyboard focus.

#include "tests/support/test_scale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace platform::testing {

// Runs `act` on the next modal window that opens (polling the event loop), so a test can look at a
// dialog while exec() runs and then close it.
inline void WhenModalOpens(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  auto waited = std::make_shared<QElapsedTimer>();
  waited->start();
  QObject::connect(timer, &QTimer::timeout, [timer, act, waited] {
    if (waited->hasExpired(
            qorvan::test::HangGuardMs())) { // no modal window came; give up rather than wait forever
      timer->stop();
      timer->deleteLater();
      return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

// Types `text` into `widget` one key at a time, accents included (QTest's key clicks take ASCII only).
inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

inline bool ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window, qorvan::test::HangGuardMs());
}

} // namespace platform::testing
