#pragma once

// TForm265, "Converte Requisição em Saída": the live requisitions, searched by number or employee, with
// the items of the current one. The action button asks, takes the document number, date, cost
// centre and observations in TForm266, and converts the requisition into an issue through its own
// TContrT19_SAID: the stored items lower their balances in the same transaction, and a requisition
// someone else changed, converted or deleted since it was listed (its items no longer those shown) is
// refused. After a conversion the note TForm370 previews it. UI thread only.

#include "app/movements/requisition_conversion_list.h"

namespace quendor {

class TForm265 : public TRequisitionConversionList {
  Q_OBJECT
public:
  explicit TForm265(QWidget* parent = nullptr);

  void BotaoExcluiClick() override;

private:
  void Converte(int number);
};

} // namespace quendor
