#pragma once

// TForm225, "Consulta Entradas de Materiais": the look-up dialog of the live receipts of the suppliers
// whose name, or whose purchase document, begins with the text typed; each supplier's newest first. The
// caller's protocol is TForm945's; ChooseDocument (document_lookup.h) gives the number chosen. UI thread
// only.

#include "app/core/Prog945.h"

namespace quendor {

class TForm225 : public TForm945 {
  Q_OBJECT
public:
  explicit TForm225(QWidget* parent = nullptr);

  void BotaoFiltrarClick() override;
};

} // namespace quendor
