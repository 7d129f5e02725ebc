#pragma once

// TForm670, "Emissão da Nota de Empréstimos": the printed note of a loan's single items, a report window
// (loan_note.h, document_note.h). The main window opens it empty; the loan entry, alteration and return forms
// open it right after a save with the loan's number in frNumEmprest, and then it previews at once. The number
// field's search button (F3) opens TForm675. UI thread only.

#include "app/reports/Prog960.h"

namespace platform {
class TButtonEdit;
} // namespace platform

namespace quendor {

class TForm670 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm670(QWidget* parent = nullptr);

  // Where callers put the loan's number, as decimal text, before showing the window.
  platform::TButtonEdit* frNumEmprest;

  // The search button (F3): TForm675; a loan chosen there is put in frNumEmprest and previewed.
  void frNumEmprestButtonClick();
};

} // namespace quendor
