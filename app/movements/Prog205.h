#pragma once

// TForm205, "Consulta Pedidos de Materiais": the look-up dialog of the live purchase orders (those with an
// order date) of the suppliers whose name, or whose note number, begins with the text typed; each
// supplier's newest first. The caller's protocol is TForm945's; ChooseDocument gives the number
// chosen. UI thread only.

#include "app/core/Prog945.h"

namespace quendor {

class TForm205 : public TForm945 {
  Q_OBJECT
public:
  explicit TForm205(QWidget* parent = nullptr);

  void BotaoFiltrarClick() override;
};

} // namespace quendor
