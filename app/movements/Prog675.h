#pragma once

// TForm675, "Consulta Empréstimos de Materiais": the look-up dialog of the live loans holding at least one
// single item, of the employees whose name begins with the text typed; each employee's newest first, each
// loan once. The caller's protocol is TForm945's; ChooseDocument (document_lookup.h) gives the number
// chosen. UI thread only.

#include "app/core/Prog945.h"

namespace quendor {

class TForm675 : public TForm945 {
  Q_OBJECT
public:
  explicit TForm675(QWidget* parent = nullptr);

  void BotaoFiltrarClick() override;
};

} // namespace quendor
