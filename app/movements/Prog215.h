#pragma once

// TForm215, "Converte Pedido em Entrada": the live orders with an order date, by number or supplier,
// with the current order's items. The action button converts the chosen order, after a confirmation
// and the receipt's data asked in TForm216, into a receipt of the same number through TContrT17_ENTR,
// which posts the order's items into stock (and, when the dialog asks, their unit values as the
// materials' costs) only when the stored items are still those the tab shows; the receipt's note
// (TForm315) opens after a conversion. UI thread only.

#include "app/movements/order_conversion_list.h"

namespace quendor {

class TForm215 : public TOrderConversionList {
  Q_OBJECT
public:
  explicit TForm215(QWidget* parent = nullptr);

  void BotaoExcluiClick() override;
};

} // namespace quendor
