#pragma once

// TForm267, "Desfaz Conversão da Requisição": the live issues that came from a requisition (they keep
// its date), searched by number or employee, with the items of the current one. The action button
// asks, then turns the issue back into a requisition through its own TContrT19_SAID, which gives its
// stored quantities back in the same transaction and refuses an issue someone else changed, deleted or
// undid since it was listed. Both outcomes show the controller's message with the error icon. UI
// thread only.

#include "app/movements/requisition_conversion_list.h"

namespace quendor {

class TForm267 : public TRequisitionConversionList {
  Q_OBJECT
public:
  explicit TForm267(QWidget* parent = nullptr);

  void BotaoExcluiClick() override;
};

} // namespace quendor
