#pragma once

// TForm370, "Emissão da Nota de Saída": the printed note of the items an issue holds by themselves (kit
// items have their own note), headed by the date, employee and cost centre, titled with its
// number and, when it has one, its document number. The issue entry forms open it modally after a save
// with frNumSaida filled in: it then previews itself at once. The main window opens it empty; the
// number is typed or picked with TForm275 (the search button or F3). UI thread only.

#include "app/reports/Prog960.h"

namespace platform {
class TButtonEdit;
} // namespace platform

namespace quendor {

class TForm370 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm370(QWidget* parent = nullptr);

  platform::TButtonEdit* frNumSaida;
  void frNumSaidaButtonClick();
};

} // namespace quendor
