#pragma once

// TModelT21_EMPR: one loan header (a row of T21_EMP1) and the one item that the item check looks at
// before a form adds it to its list. A plain value owned by TContrT21_EMPR; the controller never resets
// it, so a form sets every field the operation reads.

#include <QDate>
#include <QString>

namespace quendor {

class TModelT21_EMPR {
public:
  // 0: a loan not stored yet.
  int T21_NUMEMPREST = 0;
  // 0: no employee chosen.
  int T21_NUMFUNC = 0;
  QDate T21_DATA = QDate::currentDate();
  QString T21_OBS1{};
  QString T21_OBS2{};
  // The item being checked by Validar("DETALHE").
  int T22_NUMMATERIAL = 0;
  double T22_QTD = 0;
};

} // namespace quendor
