#pragma once

// TModelT19_SAID: one requisition or issue header (a row of T19_SAI1) as the document forms hand it to
// TContrT19_SAID, plus the one item under entry that Validar("DETALHE") checks. A plain value; number
// 0 means a document not stored yet. The saved items come from the form's item list (item_list.h),
// not from the T20_ fields. Texts are what the user typed, untrimmed.

#include <QDate>
#include <QString>

namespace quendor {

class TModelT19_SAID {
public:
  int T19_NUMSAIDA = 0;
  // Cost centre; the requisition forms give -1.
  int T19_NUMCC = 0;
  int T19_NUMFUNC = 0;
  // The issue date; a null date is the empty date edit.
  QDate T19_DATA = QDate::currentDate();
  // The document's own number, typed by the user (up to 40 characters).
  QString T19_NF{};
  QString T19_OBS1{};
  QString T19_OBS2{};
  // True for an issue, false for a requisition.
  bool T19_SAIDA = false;
  // The requisition date as the form shows it, dd/mm/yyyy.
  QString T19_DATAREQUIS{};

  // The item under entry.
  int T20_NUMMATERIAL = 0;
  double T20_QTD = 0;
  double T20_VALOR = 0;
};

} // namespace quendor
