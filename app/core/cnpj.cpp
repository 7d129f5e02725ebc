// The company (CNPJ) and person (CPF) registration numbers of the suppliers register.

#include "app/core/shared_routines.h"

namespace quendor {

namespace {

QString Digits(const QString& text) {
  QString digits;
  for (QChar c : text)
    if (c >= '0' && c <= '9')
      digits += c;
  return digits;
}

// Modulus 11 over the leading digits with the given weights: a remainder of 0 or 1 gives 0.
int CheckDigit(const QString& digits, std::initializer_list<int> weights) {
  int sum = 0, position = 0;
  for (int weight : weights)
    sum += digits[position++].digitValue() * weight;
  const int remainder = sum % 11;
  return remainder < 2 ? 0 : 11 - remainder;
}

} // namespace

QString FormatCpfCnpj(const QString& text) {
  const QString d = Digits(text);
  if (d.size() == 14)
    return d.mid(0, 2) + '.' + d.mid(2, 3) + '.' + d.mid(5, 3) + '/' + d.mid(8, 4) + '-' + d.mid(12, 2);
  if (d.size() == 11)
    return d.mid(0, 3) + '.' + d.mid(3, 3) + '.' + d.mid(6, 3) + '-' + d.mid(9, 2);
  return d;
}

bool IsValidCnpj(const QString& text) {
  const QString d = Digits(text);
  if (d.size() != 14)
    return d.isEmpty();
  const int first = CheckDigit(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
  const int second = CheckDigit(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
  return d[12].digitValue() == first && d[13].digitValue() == second;
}

} // namespace quendor
