#pragma once

// TForm408, "Relação dos Grupos": every live, active material group by name. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm408 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm408(QWidget* parent = nullptr);
};

} // namespace quendor
