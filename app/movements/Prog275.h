#pragma once

// TForm275, "Consulta Saídas de Materiais": the look-up of the live issues holding at least one item
// entered by itself, by the beginning of the employee's or the cost centre's name; each issue once,
// each employee's newest first. The caller's protocol is TForm945's; ChooseDocument
// (document_lookup.h) gives the number chosen. UI thread only.

#include "app/core/Prog945.h"

namespace quendor {

class TForm275 : public TForm945 {
  Q_OBJECT
public:
  explicit TForm275(QWidget* parent = nullptr);

  void BotaoFiltrarClick() override;
};

} // namespace quendor
