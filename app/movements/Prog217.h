#pragma once

// TForm217, "Desfaz Conversão do Pedido": the live receipts converted from orders and not changed since
// (they keep their order date), by number or supplier, with the current one's items. The action button
// undoes the chosen conversion, after a confirmation, through TContrT17_ENTR, which takes the stored
// items back out of stock and makes the document an order again; costs stay. The outcome, a success
// too, is shown as an error. UI thread only.

#include "app/movements/order_conversion_list.h"

namespace quendor {

class TForm217 : public TOrderConversionList {
  Q_OBJECT
public:
  explicit TForm217(QWidget* parent = nullptr);

  void BotaoExcluiClick() override;
};

} // namespace quendor
