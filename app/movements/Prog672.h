#pragma once

// TForm672, "Emissão da Nota de Empréstimo por Kit": the printed note of a loan's kit items, grouped by kit,
// a report window (loan_note.h, document_note.h). The main window opens it empty; the loan entry, alteration
// and return forms open it right after a save with the loan's number in frNumEmprest, and then it previews at
// once. The number field's search button (F3) opens TForm677. UI thread only.

#include "app/reports/Prog960.h"

namespace platform {
class TButtonEdit;
} // namespace platform

namespace quendor {

class TForm672 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm672(QWidget* parent = nullptr);

  // Where callers put the loan's number, as decimal text, before showing the window.
  platform::TButtonEdit* frNumEmprest;

  // The search button (F3): TForm677; a loan chosen there is put in frNumEmprest and previewed.
  void frNumEmprestButtonClick();
};

} // namespace quendor
