#pragma once

// TForm295, "Consulta Saídas por Kit de Materiais": the look-up of the live issues' kits, one line per issue
// and kit, by the beginning of the employee's, the cost centre's or the kit's name; each employee's newest
// first. The caller's protocol is TForm945's; ChooseDocument (document_lookup.h) gives the number chosen. UI
// thread only.

#include "app/core/Prog945.h"

namespace quendor {

class TForm295 : public TForm945 {
  Q_OBJECT
public:
  explicit TForm295(QWidget* parent = nullptr);

  void BotaoFiltrarClick() override;
};

} // namespace quendor
