#pragma once

// TForm315, "Emissão da Nota de Entrada": the printed goods receipt note, a report window
// (purchase_note.h, document_note.h). The main window opens it empty; the entry, alteration and conversion
// forms open it right after a save with the document's number in frNumEntrada, and then it previews at once.
// The number field's search button (F3) opens TForm225. UI thread only.

#include "app/reports/Prog960.h"

namespace platform {
class TButtonEdit;
} // namespace platform

namespace quendor {

class TForm315 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm315(QWidget* parent = nullptr);

  // Where callers put the document's number, as decimal text, before showing the window.
  platform::TButtonEdit* frNumEntrada;

  // The search button (F3): TForm225; a document chosen there is put in frNumEntrada and previewed.
  void frNumEntradaButtonClick();
};

} // namespace quendor
