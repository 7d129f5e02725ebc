#pragma once

// Reports the start and end of every modal window of the application (dialogs and message boxes), so
// the main window can dim itself behind them. UI thread only; one per application.

#include <QObject>
#include <QPointer>
#include <QSet>

class QWidget;

namespace platform {

class TModalWatcher : public QObject {
  Q_OBJECT
public:
  explicit TModalWatcher(QObject* parent = nullptr);

  // How many modal windows are showing now.
  int Depth() const { return FShown.size(); }

signals:
  void ModalBegin(QWidget* window);
  void ModalEnd(QWidget* window);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QSet<QObject*> FShown;
};

} // namespace platform
