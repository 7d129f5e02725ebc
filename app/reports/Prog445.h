#pragma once

// TForm445, "Relacao dos Fornecedores (Completa)": one block of every column per supplier of the chosen
// status, by name. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm445 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm445(QWidget* parent = nullptr);
};

} // namespace quendor
