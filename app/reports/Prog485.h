#pragma once

// TForm485, "Relatório de composição do kit": the kits' composition (kit_composition.h) on the report
// window. The kit number's search button (F3 or F4) opens the kit look-up TForm461. UI thread only.

#include "app/reports/Prog960.h"

namespace platform {
class TButtonEdit;
} // namespace platform

namespace quendor {

class TForm485 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm485(QWidget* parent = nullptr);

  platform::TButtonEdit* T13_NUMKIT;

  // TForm461 modally: the kit under its cursor goes into T13_NUMKIT; a look-up closed without a search
  // empties it (all kits); one whose search found nothing leaves it. The focus then goes to T13_NUMKIT.
  void T13_NUMKITButtonClick();
};

} // namespace quendor
