#pragma once

// TForm376, "Emissão da Nota de Requisição por Kit": the printed note of the kit items of a
// requisition, grouped by kit (each kit kept on one page under its name), headed by the requisition's
// date and employee, titled with its number. The kit requisition forms open it modally after a save
// with frNumRequis filled in: it then previews itself at once. The main window opens it empty; the
// number is typed or picked with TForm257 (the search button or F3). UI thread only.

#include "app/reports/Prog960.h"

namespace platform {
class TButtonEdit;
} // namespace platform

namespace quendor {

class TForm376 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm376(QWidget* parent = nullptr);

  platform::TButtonEdit* frNumRequis;
  void frNumRequisButtonClick();
};

} // namespace quendor
