#pragma once

// TForm394, "Relação das Requisições": the requisitions of a period, or one by its number, with their items
// and employees. The report is a description (document_lists.h) on the report window.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm394 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm394(QWidget* parent = nullptr);
};

} // namespace quendor
