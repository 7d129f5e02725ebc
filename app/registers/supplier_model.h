#pragma once

// TModelT08_FORN: one supplier (a row of T08_FORN) as the supplier windows hand it to TContrT08_FORN.
// A plain value; number 0 means a supplier not stored yet. Texts are what the user typed, untrimmed;
// T08_CNPJ is the CNPJ as typed until the controller rewrites it to its formatted form (T08_CNPJ2).

#include <QString>

namespace quendor {

class TModelT08_FORN {
public:
  int T08_NUMFORNEC = 0;
  QString T08_FORNECEDOR{};
  QString T08_RAZAOSOCIAL{};
  QString T08_CONTATO{};
  QString T08_CNPJ{};
  QString T08_INSCRICAO{};
  QString T08_TELEFONE1{};
  QString T08_TELEFONE2{};
  QString T08_FAX{};
  QString T08_ENDERECO{};
  QString T08_BAIRRO{};
  QString T08_CIDADE{};
  QString T08_ESTADO{};
  QString T08_CEP{};
  QString T08_PONTOREFER{};
  QString T08_INTERNET{};
  QString T08_SITE{};
  QString T08_OBS1{};
  QString T08_OBS2{};
  bool T08_DESATIVADO = false;
};

} // namespace quendor
