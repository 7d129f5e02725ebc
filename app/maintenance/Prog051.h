#pragma once

// TForm051, the progress window of the balance and average-cost recalculation: borderless, 440 by 121
// pixels, centred on the main window, with a caption (Label1) and a progress bar (ProgressBar1). The
// file reorganisation creates it, shows it modally and frees it. The whole recalculation runs when the
// window is first shown, in one transaction (recalculation_steps.h); a failure shows its message and
// leaves every balance and average cost as it was. The window then closes itself, whatever happened.
// UI thread only.

#include "app/maintenance/recalculation_steps.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;

namespace quendor {

class TForm051 : public QDialog, private TRecalculationProgress {
  Q_OBJECT
public:
  explicit TForm051(QWidget* parent);

  QLabel* Label1;
  QProgressBar* ProgressBar1;

protected:
  void showEvent(QShowEvent* event) override;

private:
  // Runs the recalculation, shows a failure's message and asks the window to close.
  void FormActivate();

  void Phase(const QString& label) override;
  void Start(int rows) override;
  void Row(int row) override;
  // Lets the window paint, at most a few dozen times a second so the paints cost nothing noticeable.
  void Repaint(bool now);

  bool Activated_ = false;
  QElapsedTimer SincePaint_;
};

} // namespace quendor
