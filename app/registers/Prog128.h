#pragma once

// TForm128, "Consulta de Materiais": the alteration window read-only. Its "Consulta" tab shows the
// chosen material with every input disabled and no OK; nothing is ever written. UI thread only.

#include "app/registers/Prog122.h"

namespace quendor {

class TForm128 : public TForm122 {
  Q_OBJECT
public:
  explicit TForm128(QWidget* parent = nullptr);

  // The material shown as the alteration window shows it, without OK.
  void BotaoAlteraClick() override;
  // Nothing: the consultation writes nothing.
  void BotaoOKClick() override {}
};

} // namespace quendor
