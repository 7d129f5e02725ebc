#pragma once

// TForm396, "Emissão da Requisição": the printed note of the items a requisition holds by themselves
// (kit items have their own note), for the employee to take to the store: headed by the requisition's
// date and employee, titled with its number. The requisition entry forms open it modally after a save
// with frNumRequis filled in: it then previews itself at once. The main window opens it empty; the
// number is typed or picked with TForm255 (the search button or F3). UI thread only.

#include "app/reports/Prog960.h"

namespace platform {
class TButtonEdit;
} // namespace platform

namespace quendor {

class TForm396 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm396(QWidget* parent = nullptr);

  platform::TButtonEdit* frNumRequis;
  void frNumRequisButtonClick();
};

} // namespace quendor
