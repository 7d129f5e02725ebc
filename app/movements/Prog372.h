#pragma once

// TForm372, "Emissão da Nota de Saída por Kit": the printed note of the kit items of an issue, grouped
// by kit (each kit kept on one page under its name), headed by the date, employee and cost
// centre, titled with its number and, when it has one, its document number. The kit issue forms open
// it modally after a save with frNumSaida filled in: it then previews itself at once. The main window
// opens it empty; the number is typed or picked with TForm295 (the search button or F3). UI thread only.

#include "app/reports/Prog960.h"

namespace platform {
class TButtonEdit;
} // namespace platform

namespace quendor {

class TForm372 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm372(QWidget* parent = nullptr);

  platform::TButtonEdit* frNumSaida;
  void frNumSaidaButtonClick();
};

} // namespace quendor
