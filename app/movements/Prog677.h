#pragma once

// TForm677, "Consulta Empréstimos de Kit de Materiais": the look-up dialog of the live loans of kits, one
// line per loan and kit name, whose employee's name or kit's name begins with the text typed. The caller's
// protocol is TForm945's; ChooseDocument (document_lookup.h) gives the number chosen. UI thread only.

#include "app/core/Prog945.h"

namespace quendor {

class TForm677 : public TForm945 {
  Q_OBJECT
public:
  explicit TForm677(QWidget* parent = nullptr);

  void BotaoFiltrarClick() override;
};

} // namespace quendor
