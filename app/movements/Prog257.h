#pragma once

// TForm257, "Consulta Requisições por Kit de Materiais": the look-up of the live requisitions' kits not yet
// converted, one line per requisition and kit, by the beginning of the employee's or the kit's name; each
// employee's newest first. The caller's protocol is TForm945's; ChooseDocument (document_lookup.h) gives the
// number chosen. UI thread only.

#include "app/core/Prog945.h"

namespace quendor {

class TForm257 : public TForm945 {
  Q_OBJECT
public:
  explicit TForm257(QWidget* parent = nullptr);

  void BotaoFiltrarClick() override;
};

} // namespace quendor
