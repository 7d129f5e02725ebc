#pragma once

// TModelT17_ENTR: one purchase order or goods receipt header (a row of T17_ENT1) and the one item that
// the item check looks at before a form adds it to its list. A plain value owned by TContrT17_ENTR;
// the controller never resets it, so a form sets every field the operation reads.

#include <QDate>
#include <QString>

namespace quendor {

class TModelT17_ENTR {
public:
  // 0: a document not stored yet.
  int T17_NUMENTRADA = 0;
  // 0: no supplier chosen.
  int T17_NUMFORNEC = 0;
  // The receipt date; also what the date checks read for an order.
  QDate T17_DATA = QDate::currentDate();
  // The supplier's note number, as typed.
  QString T17_NF{};
  QString T17_OBS1{};
  QString T17_OBS2{};
  // True for a receipt, false for an order.
  bool T17_ENTRADA = false;
  // The order date as text, dd/mm/yyyy.
  QString T17_DATAPEDIDO{};
  // The item being checked by Validar("DETALHE").
  int T18_NUMMATERIAL = 0;
  double T18_QTD = 0;
  double T18_VALOR = 0;
};

} // namespace quendor
