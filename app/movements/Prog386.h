#pragma once

// TForm386, "Emissão do Pedido de Compra": the printed purchase order, a report window
// (purchase_note.h, document_note.h). The main window opens it empty; the entry, alteration and conversion
// forms open it right after a save with the document's number in frNumPedido, and then it previews at once.
// The number field's search button (F3) opens TForm205. UI thread only.

#include "app/reports/Prog960.h"

namespace platform {
class TButtonEdit;
} // namespace platform

namespace quendor {

class TForm386 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm386(QWidget* parent = nullptr);

  // Where callers put the document's number, as decimal text, before showing the window.
  platform::TButtonEdit* frNumPedido;

  // The search button (F3): TForm205; a document chosen there is put in frNumPedido and previewed.
  void frNumPedidoButtonClick();
};

} // namespace quendor
