#pragma once

// TForm368, "Resumo das Saídas": the issues of a period summed per material.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm368 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm368(QWidget* parent = nullptr);
};

} // namespace quendor
