#pragma once

// TForm255, "Consulta Requisições de Materiais": the look-up of the live requisitions not yet converted
// that hold at least one item entered by itself, by the beginning of the employee's name; each
// requisition once, each employee's newest first. The caller's protocol is TForm945's; ChooseDocument
// (document_lookup.h) gives the number chosen. UI thread only.

#include "app/core/Prog945.h"

namespace quendor {

class TForm255 : public TForm945 {
  Q_OBJECT
public:
  explicit TForm255(QWidget* parent = nullptr);

  void BotaoFiltrarClick() override;
};

} // namespace quendor
