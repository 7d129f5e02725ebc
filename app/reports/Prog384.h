#pragma once

// TForm384, "Relação dos Pedidos de Compras": the purchase orders of a period, or one by its number, with
// their items and suppliers. The report is a description (document_lists.h) on the report window.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm384 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm384(QWidget* parent = nullptr);
};

} // namespace quendor
