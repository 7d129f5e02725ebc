#pragma once

// Enter as Tab for one form: while enabled, Enter (and with `arrowsMove` also Down) pressed in a
// control of the form moves the focus to the next control in tab order, as a Tab key press would; with
// `arrowsMove`, Up moves to the previous one. Buttons, item views (grids) and multi-line text keep their
// own keys, and a combo box whose list is open keeps Enter. Controls of other windows (dialogs opened
// from the form) are not touched. UI thread only; owned by the form.

#include <QObject>

class QWidget;

namespace platform {

class TEnterAsTab : public QObject {
  Q_OBJECT
public:
  explicit TEnterAsTab(QWidget* form, bool arrowsMove = false);

  // Grids switch it off while they have the focus and on again when they lose it.
  void SetEnabled(bool enabled) { FEnabled = enabled; }
  bool Enabled() const { return FEnabled; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* FForm;
  bool FArrowsMove;
  bool FEnabled = true;
};

} // namespace platform
