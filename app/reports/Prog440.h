#pragma once

// TForm440, "Relação dos Fornecedores (Resumido)": name, first telephone and e-mail of the suppliers of the
// chosen status, by name. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm440 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm440(QWidget* parent = nullptr);
};

} // namespace quendor
